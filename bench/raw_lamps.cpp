// SPDX-License-Identifier: MIT
// qv_raw_lamps: the floor the tester's latency is measured against. The
// tester's window size, lamps and colours, drawn with Xlib alone, and its loop
// at its barest: each pass asks the server for the key state (XQueryKeymap),
// reads the pad if there is one, and draws a lamp only when it changes.
//
//   qv_raw_lamps [--pad]     --pad: the first event device with a stick and buttons
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/raw_layout.h"
#include "window/form1.h"
#include "window/lamps.h"

namespace {

struct Pad {
    int fd = -1;
    rawlamps::Axis x, y;
    std::array<int, 4> buttonCodes{-1, -1, -1, -1};  // the pad's buttons 1..4
    unsigned buttons = 0;
};

bool Bit(const unsigned long* bits, int n) { return (bits[n / (8 * sizeof(long))] >> (n % (8 * sizeof(long)))) & 1ul; }

// The first event device with an X axis and a button, read as the kernel's
// joystick interface numbers buttons: from BTN_JOYSTICK up, then BTN_MISC up.
Pad OpenPad() {
    Pad pad;
    DIR* dir = opendir("/dev/input");
    if (dir == nullptr) return pad;
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, "event", 5) != 0) continue;
        const int fd = open(("/dev/input/" + std::string(e->d_name)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // The sizes libevdev asks with: where the device is emulated
        // (umockdev), only the requests that were recorded are answered.
        constexpr std::size_t bitsALong = 8 * sizeof(long);
        unsigned long abs[(ABS_CNT + bitsALong - 1) / bitsALong] = {};
        unsigned long keys[(KEY_CNT + bitsALong - 1) / bitsALong] = {};
        input_absinfo ax{}, ay{};
        if (ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs), abs) < 0 || ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0 ||
            !Bit(abs, ABS_X) || ioctl(fd, EVIOCGABS(ABS_X), &ax) < 0) {
            close(fd);
            continue;
        }
        if (Bit(abs, ABS_Y)) ioctl(fd, EVIOCGABS(ABS_Y), &ay);
        std::size_t n = 0;
        for (int code = BTN_JOYSTICK; code <= KEY_MAX && n < 4; ++code)
            if (Bit(keys, code)) pad.buttonCodes[n++] = code;
        for (int code = BTN_MISC; code < BTN_JOYSTICK && n < 4; ++code)
            if (Bit(keys, code)) pad.buttonCodes[n++] = code;
        pad.fd = fd;
        pad.x = {ax.minimum, ax.maximum, ax.value};
        pad.y = Bit(abs, ABS_Y) ? rawlamps::Axis{ay.minimum, ay.maximum, ay.value} : rawlamps::Axis{0, 2, 1};
        break;
    }
    closedir(dir);
    return pad;
}

// Everything waiting on the pad, when something is (asked first: a read costs
// more than a poll where the device is emulated).
void ReadPad(Pad& pad) {
    pollfd p{pad.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    input_event events[64];
    const ssize_t got = read(pad.fd, events, sizeof events);
    for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i) {
        const input_event& e = events[i];
        if (e.type == EV_ABS && e.code == ABS_X) pad.x.value = e.value;
        if (e.type == EV_ABS && e.code == ABS_Y) pad.y.value = e.value;
        if (e.type == EV_KEY)
            for (std::size_t b = 0; b < 4; ++b)
                if (pad.buttonCodes[b] == e.code)
                    pad.buttons = e.value ? pad.buttons | 1u << b : pad.buttons & ~(1u << b);
    }
}

unsigned long Colour(Display* d, std::int32_t bgr) {
    XColor c{};
    c.red = static_cast<unsigned short>((bgr & 0xFF) * 257);
    c.green = static_cast<unsigned short>(((bgr >> 8) & 0xFF) * 257);
    c.blue = static_cast<unsigned short>(((bgr >> 16) & 0xFF) * 257);
    XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
    return c.pixel;
}

}  // namespace

int main(int argc, char** argv) {
    const bool withPad = argc > 1 && std::strcmp(argv[1], "--pad") == 0;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fputs("qv_raw_lamps: cannot open the display\n", stderr);
        return 1;
    }
    const rawlamps::Layout layout = rawlamps::LayoutOf(Form1::Description());
    const int screen = DefaultScreen(d);
    const unsigned long face = Colour(d, 0xEFEFEF);  // the tester's window colour
    const unsigned long on = Colour(d, Form1::LampOn), off = Colour(d, Form1::LampOff), black = BlackPixel(d, screen);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(layout.width),
                                         static_cast<unsigned>(layout.height), 0, black, face);
    XStoreName(d, w, "qv_raw_lamps");
    // The measuring side finds a program's window by its pid.
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSelectInput(d, w, ExposureMask);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XMapWindow(d, w);

    const std::array<KeySym, rawlamps::LampCount> syms = {XK_Up, XK_Right, XK_Down, XK_Left, XK_z, XK_x, XK_c, XK_v};
    std::array<unsigned char, rawlamps::LampCount> codes{};
    for (std::size_t i = 0; i < syms.size(); ++i) codes[i] = static_cast<unsigned char>(XKeysymToKeycode(d, syms[i]));
    Pad pad = withPad ? OpenPad() : Pad{};
    if (withPad && pad.fd < 0) {
        std::fputs("qv_raw_lamps: no event device with a stick and buttons\n", stderr);
        return 1;
    }

    auto draw = [&](int i, bool lit) {
        const rawlamps::Box& b = layout.lamps[static_cast<std::size_t>(i)];
        XSetForeground(d, gc, lit ? on : off);
        XFillArc(d, w, gc, b.x, b.y, static_cast<unsigned>(b.width - 1), static_cast<unsigned>(b.height - 1), 0,
                 360 * 64);
        XSetForeground(d, gc, black);
        XDrawArc(d, w, gc, b.x, b.y, static_cast<unsigned>(b.width - 1), static_cast<unsigned>(b.height - 1), 0,
                 360 * 64);
    };
    unsigned shown = 0;
    bool exposed = false;
    for (;;) {
        char keymap[32];
        XQueryKeymap(d, keymap);
        if (pad.fd >= 0) ReadPad(pad);
        const unsigned lit =
            rawlamps::LitByKeys(keymap, codes) | (pad.fd >= 0 ? rawlamps::LitByPad(pad.x, pad.y, pad.buttons) : 0u);
        bool redrawAll = false;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == Expose) redrawAll = exposed = true;
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) return 0;
        }
        if (!exposed) continue;
        const unsigned changed = redrawAll ? 0xFFu : lit ^ shown;
        for (int i = 0; i < rawlamps::LampCount; ++i)
            if ((changed >> i) & 1u) draw(i, (lit >> i) & 1u);
        if (changed != 0) XFlush(d);
        shown = lit;
    }
}
