// SPDX-License-Identifier: MIT
// The tester window as the screen shows it: where its controls stand, worked
// out from the window's own description, and its lamps read back as pixels.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"
#include "tests/support/x_connection.h"
#include "window/lamps.h"

namespace kit {

// ---- Where things stand (client-area pixels at 96 dpi) ----

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
struct Point {
    int x = 0, y = 0;
};

// The control `name` (`index` for a member of a control array), at 15 twips a
// pixel, each position and size rounded as the window rounds them.
Rect ClientRect(std::string_view name, std::int16_t index = forms::NoIndex);
// Its centre, in whole pixels.
Point Centre(const Rect& r);

inline constexpr int LampCount = 8;
// Centre of lamp `index` (0 up, 1 right, 2 down, 3 left, 4..7 buttons 1..4).
Point LampCentre(int index);
// Centre of the Exit button.
Point ExitCentre();

// ---- The lamps on the screen ----

// A colour of the window's description (0x00BBGGRR) as the screen shows it.
constexpr Rgb Shown(std::int32_t colour) {
    const auto c = static_cast<std::uint32_t>(colour);
    return {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
            static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}
inline constexpr Rgb LampOff = Shown(Form1::LampOff);
inline constexpr Rgb LampOn = Shown(Form1::LampOn);

// Lamp `index` as a bit of a set of lit lamps.
constexpr unsigned Lamp(int index) { return 1u << index; }
// The lamp a key lights (Up, Right, Down, Left, Z, X, C, V), or -1.
int LampOfKey(KeySym key);

// Whether the eight lamps show now: those whose bit is set in `lit` lit, all
// others dark.
bool LampsShow(const XConnection& x, Window window, unsigned lit);
// Waits until they do; on failure `why` says what they showed last.
bool WaitForLamps(const XConnection& x, Window window, unsigned lit, std::string* why = nullptr);

// Keys held together, pressed in this order, and the lamps they light.
struct KeyCase {
    const char* what;
    std::vector<KeySym> keys;
    unsigned lit;
};
// Every direction and button alone, diagonals, opposite arrows cancelling, all buttons.
const std::vector<KeyCase>& KeyCases();

}  // namespace kit
