// SPDX-License-Identifier: MIT
// The lamp mapping: one reading of the input module to the eight lamp colours.
#include "window/lamps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Lamps, EachReadingLightsExactlyItsLamps) {
    struct Case {
        const char* what;
        std::int16_t x, y;
        std::uint32_t buttons;
        unsigned lit;  // bit i: lamp i (up, right, down, left, buttons 1..4)
    };
    const Case cases[] = {
        {"centre, nothing pressed", 0, 0, 0, 0},
        {"up", 0, -1, 0, 1u << 0},
        {"right", 1, 0, 0, 1u << 1},
        {"down", 0, 1, 0, 1u << 2},
        {"left", -1, 0, 0, 1u << 3},
        {"up-left", -1, -1, 0, 1u << 0 | 1u << 3},
        {"down-right", 1, 1, 0, 1u << 2 | 1u << 1},
        {"button 1", 0, 0, 1u << 0, 1u << 4},
        {"button 2", 0, 0, 1u << 1, 1u << 5},
        {"button 3", 0, 0, 1u << 2, 1u << 6},
        {"button 4", 0, 0, 1u << 3, 1u << 7},
        {"buttons 5 and up have no lamp", 0, 0, 0xFFFFFFF0u, 0},
        {"every button with a diagonal", 1, -1, 0xFFFFFFFFu, 0xF0u | 1u << 0 | 1u << 1},
        // Only -1 and +1 are directions; any other value is read as centre.
        {"values beyond one step", 2, -2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Form1::LampColours colours = Form1::LampColoursFor(c.x, c.y, c.buttons);
        for (std::size_t i = 0; i < Form1::LampCount; ++i)
            EXPECT_EQ(colours[i], (c.lit >> i) & 1u ? Form1::LampOn : Form1::LampOff) << "lamp " << i;
    }
}

}  // namespace
