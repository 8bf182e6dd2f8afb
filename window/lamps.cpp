// SPDX-License-Identifier: MIT
#include "lamps.h"

namespace Form1 {

// Every lamp starts dark and each input lights its own: joyX 1, joyY 0 and joyButtons 5 light
// lamps 1, 4 and 6.
LampColours LampColoursFor(std::int16_t joyX, std::int16_t joyY, std::uint32_t joyButtons) {
    LampColours colour;
    colour.fill(LampOff);
    if (joyX == -1) colour[3] = LampOn;
    if (joyX == 1) colour[1] = LampOn;
    if (joyY == -1) colour[0] = LampOn;
    if (joyY == 1) colour[2] = LampOn;
    for (std::size_t button = 0; button < 4; ++button)
        if (joyButtons & (1u << button)) colour[4 + button] = LampOn;
    return colour;
}

}  // namespace Form1
