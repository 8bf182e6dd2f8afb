// SPDX-License-Identifier: MIT
// The eight lamps: which one shows what, and their two colours. The display
// loop and the loop-pass benchmark both light them from here.
#pragma once

#include <array>
#include <cstdint>

namespace Form1 {

inline constexpr std::int32_t LampOn = 255;   // red
inline constexpr std::int32_t LampOff = 128;  // dark red

// Lamp order: up, right, down, left, then buttons 1 to 4.
inline constexpr std::size_t LampCount = 8;
using LampColours = std::array<std::int32_t, LampCount>;

// The colour of each lamp for one reading of the input module's JoyX, JoyY
// and JoyButtons. Buttons above the fourth light nothing.
LampColours LampColoursFor(std::int16_t joyX, std::int16_t joyY, std::uint32_t joyButtons);

}  // namespace Form1
