// SPDX-License-Identifier: MIT
// Watches one window's pixels on a connection of its own, without ever sleeping
// and without loading the X server between changes. The server reports each
// drawing into the window (Damage, raw rectangles); only then is the pixel read
// back. Two things this avoids, both seen in traces on these machines: reading
// the pixel back to back keeps the server busy on the core the program runs on,
// so the program's own work is cut into slices; and a measuring core that
// blocks for a reply goes idle, and an idle virtual core took up to a
// millisecond to wake again.
#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "tests/support/x_connection.h"

namespace measure {

class LampWatch {
public:
    // The pixel at `rootX`,`rootY` on the screen, drawn by `window`.
    LampWatch(Window window, int rootX, int rootY);
    ~LampWatch();
    LampWatch(const LampWatch&) = delete;
    LampWatch& operator=(const LampWatch&) = delete;

    // Time in ms from `act` until the pixel shows `want`; nullopt after a
    // second. The pixel is read after each report of drawing in the window,
    // and once every millisecond in case a report was missed.
    std::optional<double> TimeTo(kit::Rgb want, const std::function<void()>& act);

private:
    std::optional<kit::Rgb> Pixel();

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    std::uint32_t red_ = 0, green_ = 0, blue_ = 0;
    std::int16_t x_ = 0, y_ = 0;
};

}  // namespace measure
