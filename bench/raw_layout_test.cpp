// SPDX-License-Identifier: MIT
// The raw lamp program stands its lamps where the tester's are, and lights
// them for the same keys and pad readings.
#include "bench/raw_layout.h"

#include <gtest/gtest.h>

#include "tests/support/tester_window.h"
#include "window/form1.h"

namespace {

// Holds the computed layout to fixed client sizes and to the centres kit::LampCentre gives, then
// checks lamp bits for hand-built key maps and axis readings. Both tests go through the public
// functions only, so the rounding and the thresholds are checked by their results.
TEST(RawLamps, StandWhereTheTestersLampsStand) {
    const rawlamps::Layout layout = rawlamps::LayoutOf(Form1::Description());
    EXPECT_EQ(layout.width, 378);
    EXPECT_EQ(layout.height, 271);
    for (int i = 0; i < rawlamps::LampCount; ++i) {
        const rawlamps::Box& b = layout.lamps[static_cast<std::size_t>(i)];
        const kit::Point centre = kit::LampCentre(i);
        // Integer halves: a 25 pixel lamp has its centre 12 pixels from its left edge.
        EXPECT_EQ(b.x + b.width / 2, centre.x) << "lamp " << i;
        EXPECT_EQ(b.y + b.height / 2, centre.y) << "lamp " << i;
        EXPECT_EQ(b.width, 25) << "lamp " << i;
    }
}

TEST(RawLamps, LightForKeysAndPadAsTheTesterDoes) {
    // In lamp order; lamp 7 gets 0, which stands for no key.
    const std::array<unsigned char, rawlamps::LampCount> codes = {111, 114, 116, 113, 52, 53, 54, 0};
    auto keys = [&](std::initializer_list<int> down) {
        char map[32] = {};
        // OR keeps the keys already set: 113 and 114 share byte 14, as bits 1 and 2.
        for (const int code : down) map[code / 8] = static_cast<char>(map[code / 8] | 1 << (code % 8));
        return rawlamps::LitByKeys(map, codes);
    };
    EXPECT_EQ(keys({}), 0u);
    EXPECT_EQ(keys({114}), 1u << 1) << "Right";
    EXPECT_EQ(keys({111, 113}), 1u << 0 | 1u << 3) << "Up and Left";
    EXPECT_EQ(keys({113, 114}), 0u) << "opposite arrows cancel";
    EXPECT_EQ(keys({52, 54}), 1u << 4 | 1u << 6) << "Z and C";
    // Sets the very bit code 0 would index, so lamp 7 lights if the zero check goes.
    EXPECT_EQ(keys({0}), 0u) << "a lamp with no key stays dark";

    const rawlamps::Axis centred{0, 255, 128};
    EXPECT_EQ(rawlamps::LitByPad(centred, centred, 0), 0u);
    EXPECT_EQ(rawlamps::LitByPad({0, 255, 255}, centred, 0), 1u << 1) << "stick right";
    EXPECT_EQ(rawlamps::LitByPad({0, 255, 0}, {0, 255, 0}, 0), 1u << 3 | 1u << 0) << "up and left";
    // 127 + 63 = 190 is the last centred value, as the comparison is strict.
    EXPECT_EQ(rawlamps::LitByPad({0, 255, 190}, centred, 0), 0u) << "within a quarter of the middle";
    EXPECT_EQ(rawlamps::LitByPad(centred, centred, 0b10001), 1u << 4) << "button 1; a fifth lights nothing";
}

}  // namespace
