// SPDX-License-Identifier: MIT
// A small window manager that frames late, as mutter 48 was seen to do on
// Debian 13, so that the placement of a window under such a manager is tested
// on every release:
// - it answers _NET_REQUEST_FRAME_EXTENTS at once with a frame of none, and
//   writes none again when it takes a window on;
// - it puts the window into its frame 30 ms after the map request, at the
//   frame's top-left corner, and sizes the frame and announces it (a 37 pixel
//   title bar) 15 ms after that;
// - it carries out a move or resize of a window it has framed 80 ms after the
//   request, keeping the client area where the request puts it.
// Nothing else: no focus, no minimise, no stacking.
//
//   qv_late_frame_wm        on $DISPLAY, until it is killed
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int TitleBar = 37;
constexpr milliseconds ReparentAfter{30}, AnnounceAfter{15}, MoveAfter{80};

Display* display = nullptr;
Window root = None;

Atom Intern(const char* name) { return XInternAtom(display, name, False); }

void SetExtents(Window w, long top) {
    const long extents[4] = {0, 0, top, 0};  // left, right, top, bottom
    XChangeProperty(display, w, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
}

// What a manager tells a client it has moved: where its client area now is.
void TellWhere(Window client, int x, int y, int width, int height) {
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = client;
    e.xconfigure.window = client;
    e.xconfigure.x = x;
    e.xconfigure.y = y;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(display, client, False, StructureNotifyMask, &e);
}

struct Managed {
    Window frame = None;
    int top = 0;  // the title bar, once announced
};
std::map<Window, Managed> managed;

struct Later {
    Clock::time_point when;
    std::function<void()> run;
};
std::vector<Later> later;

void After(milliseconds delay, std::function<void()> run) { later.push_back({Clock::now() + delay, std::move(run)}); }

void Announce(Window client) {
    auto it = managed.find(client);
    if (it == managed.end()) return;
    XWindowAttributes frame{};
    if (XGetWindowAttributes(display, it->second.frame, &frame) == 0) return;
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, client, &a) == 0) return;
    // The client area stays where it is; the frame grows upwards.
    XMoveResizeWindow(display, it->second.frame, frame.x, frame.y - TitleBar, static_cast<unsigned>(a.width),
                      static_cast<unsigned>(a.height + TitleBar));
    XMoveWindow(display, client, 0, TitleBar);
    it->second.top = TitleBar;
    SetExtents(client, TitleBar);
    TellWhere(client, frame.x, frame.y, a.width, a.height);
}

void Frame(Window client) {
    auto it = managed.find(client);
    if (it == managed.end() || it->second.frame != None) return;
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, client, &a) == 0) return;
    const Window frame = XCreateSimpleWindow(display, root, a.x, a.y, static_cast<unsigned>(a.width),
                                             static_cast<unsigned>(a.height), 0, 0, 0x808080);
    XSelectInput(display, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(display, client);
    XReparentWindow(display, client, frame, 0, 0);
    XMapWindow(display, client);
    XMapWindow(display, frame);
    it->second.frame = frame;
    After(AnnounceAfter, [client] { Announce(client); });
}

void OnMapRequest(Window client) {
    auto it = managed.find(client);
    if (it != managed.end() && it->second.frame != None) {
        XMapWindow(display, client);
        XMapWindow(display, it->second.frame);
        return;
    }
    managed[client];
    SetExtents(client, 0);
    After(ReparentAfter, [client] { Frame(client); });
}

void OnConfigureRequest(const XConfigureRequestEvent& r) {
    auto it = managed.find(r.window);
    if (it == managed.end() || it->second.frame == None) {
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(display, r.window, static_cast<unsigned>(r.value_mask), &changes);
        return;
    }
    After(MoveAfter, [r] {
        auto found = managed.find(r.window);
        if (found == managed.end()) return;
        XWindowAttributes frame{}, a{};
        if (XGetWindowAttributes(display, found->second.frame, &frame) == 0 ||
            XGetWindowAttributes(display, r.window, &a) == 0)
            return;
        const int top = found->second.top;
        const int x = (r.value_mask & CWX) ? r.x : frame.x;
        const int y = (r.value_mask & CWY) ? r.y : frame.y + top;
        const int width = (r.value_mask & CWWidth) ? r.width : a.width;
        const int height = (r.value_mask & CWHeight) ? r.height : a.height;
        XMoveResizeWindow(display, found->second.frame, x, y - top, static_cast<unsigned>(width),
                          static_cast<unsigned>(height + top));
        XResizeWindow(display, r.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        TellWhere(r.window, x, y, width, height);
    });
}

void Forget(Window client) {
    auto it = managed.find(client);
    if (it == managed.end()) return;
    if (it->second.frame != None) XDestroyWindow(display, it->second.frame);
    managed.erase(it);
}

// Windows go while requests about them are under way.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "qv_late_frame_wm: cannot open the display\n");
        return 1;
    }
    root = DefaultRootWindow(display);
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);

    const Window check = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom checkAtom = Intern("_NET_SUPPORTING_WM_CHECK");
    XChangeProperty(display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(display, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {Intern("_NET_REQUEST_FRAME_EXTENTS"), Intern("_NET_FRAME_EXTENTS"), checkAtom};
    XChangeProperty(display, root, Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    XSetSelectionOwner(display, Intern("WM_S0"), check, CurrentTime);
    XSync(display, False);

    const Atom request = Intern("_NET_REQUEST_FRAME_EXTENTS");
    for (;;) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapRequest) OnMapRequest(e.xmaprequest.window);
            else if (e.type == ConfigureRequest) OnConfigureRequest(e.xconfigurerequest);
            else if (e.type == ClientMessage && e.xclient.message_type == request) SetExtents(e.xclient.window, 0);
            else if (e.type == DestroyNotify) Forget(e.xdestroywindow.window);
        }
        const auto now = Clock::now();
        std::vector<Later> due;
        for (auto it = later.begin(); it != later.end();) {
            if (it->when <= now) {
                due.push_back(std::move(*it));
                it = later.erase(it);
            } else {
                ++it;
            }
        }
        for (Later& l : due) l.run();
        XFlush(display);
        int wait = 50;
        for (const Later& l : later)
            wait = std::min(wait, static_cast<int>(std::chrono::duration_cast<milliseconds>(l.when - now).count()));
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, std::max(wait, 0));
    }
}
