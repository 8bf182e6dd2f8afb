// SPDX-License-Identifier: MIT
#include "x_connection.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <cstdlib>
#include <thread>

namespace kit {

using namespace std::chrono_literals;

// Opens a display connection and answers questions about other programs' windows over it: which
// belongs to a process, what its properties hold, where it stands and what colours it shows.
// Windows are matched to a process through Cardinals and _NET_WM_PID, either by walking the tree
// or by reading map notifications, for which WatchMaps must come before WaitForMapped. Grab finds
// its place on the root window with ToRoot unless it reads the window itself, then decodes pixels
// through FromPixel. The methods use the display without checking it, so callers must test the
// connection first.
std::string ToString(Rgb c) {
    return "RGB(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

namespace {

int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// One channel of a pixel, scaled to 0..255 whatever the depth.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // Without this the loop below would find no set bit to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long max = mask >> shift;
    // With mask 0xF800, shift is 11 and max 31, so pixel 0x8000 gives 16 * 255 / 31 = 131; an
    // 8-bit channel comes out unchanged.
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

// A window manager puts each client window into a frame of its own: look one
// level down too.
Window FindViewable(const XConnection& x, Window under, pid_t pid, int depth) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(x.Get(), under, &root, &parent, &children, &count) == 0) return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        const std::vector<unsigned long> owner = x.Cardinals(children[i], "_NET_WM_PID");
        XWindowAttributes attributes{};
        // Override-redirect windows, such as menus and tooltips, bypass the window manager; they
        // are neither returned nor searched.
        const bool viewable = XGetWindowAttributes(x.Get(), children[i], &attributes) != 0 &&
                              attributes.map_state == IsViewable && !attributes.override_redirect;
        // The size check keeps owner[0] from being read when the property is missing or the window
        // has gone. Started at the root, depth 2 covers its children and two levels below them.
        if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid) && viewable) found = children[i];
        else if (viewable && depth > 0) found = FindViewable(x, children[i], pid, depth - 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

Rgb FromPixel(unsigned long pixel, unsigned long redMask, unsigned long greenMask, unsigned long blueMask) {
    return {Channel(pixel, redMask), Channel(pixel, greenMask), Channel(pixel, blueMask)};
}

XConnection::XConnection() {
    // The handler is set for the whole process, not just this connection; Xlib's default one would
    // end the process on the first error.
    XSetErrorHandler(IgnoreXError);
    for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) std::this_thread::sleep_for(100ms);
    }
}

XConnection::~XConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

Window XConnection::Root() const { return DefaultRootWindow(display_); }

Atom XConnection::Intern(const char* name) const { return XInternAtom(display_, name, False); }

void XConnection::RequestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

std::vector<unsigned long> XConnection::Cardinals(Window window, const char* property) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length is counted in 32-bit units, so up to 4 MiB is read. A missing property comes back
    // with format 0 and gives an empty vector.
    if (XGetWindowProperty(display_, window, Intern(property), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        format == 32 && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

// An existing but empty property gives an empty string, a missing one nullopt. The length comes
// from `count`, so zero bytes inside the text are kept.
std::optional<std::string> XConnection::Text(Window window, const char* property) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(display_, window, Intern(property), 0, 1 << 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        type != None && format == 8 && data != nullptr)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

// Managers put one window (openbox, xfwm4) or two (KWin) between the root and a client.
Window XConnection::FindWindowOf(pid_t pid) const { return FindViewable(*this, Root(), pid, 2); }

void XConnection::WatchMaps() const {
    XSelectInput(display_, Root(), SubstructureNotifyMask);
    // Waits until the server has processed the selection, so a program started after this call
    // cannot map its window unnoticed.
    XSync(display_, False);
}

Window XConnection::WaitForMapped(pid_t pid, const std::function<bool()>& running, std::chrono::milliseconds guard,
                                  std::chrono::steady_clock::time_point& when) const {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        // Waiting events are drained before the deadline is checked, so a notification that has
        // already arrived still counts when the guard has just run out.
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != MapNotify || e.xmap.override_redirect) continue;
            // Taken before the property request, whose round trip would otherwise be added to the
            // time reported.
            const auto now = std::chrono::steady_clock::now();
            const std::vector<unsigned long> owner = Cardinals(e.xmap.window, "_NET_WM_PID");
            if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid)) {
                when = now;
                return e.xmap.window;
            }
        }
        if (!running() || std::chrono::steady_clock::now() > deadline) return None;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        // Sleeps until the server sends something, but for about 1 ms at most, so that `running`
        // and the deadline are soon checked again.
        poll(&fd, 1, 1);
    }
}

bool XConnection::ToRoot(Window window, int x, int y, int& rootX, int& rootY) const {
    Window child = None;
    return XTranslateCoordinates(display_, window, Root(), x, y, &rootX, &rootY, &child) != 0;
}

bool XConnection::Size(Window window, unsigned& width, unsigned& height) const {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return false;
    width = static_cast<unsigned>(attributes.width);
    height = static_cast<unsigned>(attributes.height);
    return true;
}

// What the screen shows; or, with QV_PIXELS_FROM_WINDOW set, what the window
// itself holds: a compositing manager on Xvfb (GNOME Shell's) was seen to leave
// the screen stale for seconds after a window's change, the window's own
// pixels already right, until its next change.
std::vector<Rgb> XConnection::Grab(Window window, int x, int y, unsigned width, unsigned height) const {
    static const bool fromWindow = std::getenv("QV_PIXELS_FROM_WINDOW") != nullptr;
    XImage* image = nullptr;
    const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    if (fromWindow) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0) return {};
        // A window may use a visual other than the screen's default, and the channel masks must
        // match the image.
        visual = attributes.visual;
        image = XGetImage(display_, window, x, y, width, height, AllPlanes, ZPixmap);
    } else {
        int rootX = 0, rootY = 0;
        if (!ToRoot(window, x, y, rootX, rootY)) return {};
        image = XGetImage(display_, Root(), rootX, rootY, width, height, AllPlanes, ZPixmap);
    }
    if (image == nullptr) return {};  // partly off the screen
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, static_cast<int>(column), static_cast<int>(row));
            pixels.push_back(FromPixel(p, visual->red_mask, visual->green_mask, visual->blue_mask));
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace kit
