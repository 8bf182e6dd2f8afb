// SPDX-License-Identifier: MIT
// A connection of our own to the X server in $DISPLAY, for reading what the
// programs we start show: their windows, properties and pixels.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::string ToString(Rgb colour);
// A pixel value of a true-colour visual with these channel masks.
Rgb FromPixel(unsigned long pixel, unsigned long redMask, unsigned long greenMask, unsigned long blueMask);

// X errors on this connection are ignored (the programs' windows may vanish
// between two requests): a request that failed shows as an empty answer.
class XConnection {
public:
    // A fresh server turns away a few first connections: it tries for 5 s.
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    ::Display* Get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }
    Window Root() const;
    Atom Intern(const char* name) const;
    // What a window manager's close button sends: WM_DELETE_WINDOW in WM_PROTOCOLS.
    void RequestClose(Window window) const;

    // The viewable top-level window of process `pid` (by _NET_WM_PID), or None.
    Window FindWindowOf(pid_t pid) const;
    // From now on, map notifications of every top-level window are queued for
    // WaitForMapped.
    void WatchMaps() const;
    // The first top-level window of process `pid` mapped since WatchMaps, and
    // when its notification was read; None if `running` turns false or the
    // guard runs out first.
    Window WaitForMapped(pid_t pid, const std::function<bool()>& running, std::chrono::milliseconds guard,
                         std::chrono::steady_clock::time_point& when) const;

    // Client-area point of `window` on the root window.
    bool ToRoot(Window window, int x, int y, int& rootX, int& rootY) const;
    // The size of `window`'s client area.
    bool Size(Window window, unsigned& width, unsigned& height) const;
    // Pixels of a rectangle of `window`'s client area, read from the root window
    // (what the screen shows), row by row; empty if it is not all on the screen.
    std::vector<Rgb> Grab(Window window, int x, int y, unsigned width, unsigned height) const;

    // Whole 32-bit property values (CARDINAL, ATOM, WINDOW...).
    std::vector<unsigned long> Cardinals(Window window, const char* property) const;
    std::optional<std::string> Text(Window window, const char* property) const;

private:
    ::Display* display_ = nullptr;
};

}  // namespace kit
