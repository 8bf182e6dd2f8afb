// SPDX-License-Identifier: MIT
// Form1: the tester window. Its description is data; its handlers drive the
// input module and the eight lamps through the window seam.
#pragma once

#include <cstdint>

#include "platform/forms.h"

namespace Form1 {

// The window and its 21 controls, in creation order.
const forms::FormDescription& Description();

// The handlers below, bound for the run time.
forms::Handlers Handlers();

// Places the window, fills the key map, looks for a joystick and writes the texts.
void Form_Load();
// The live display loop; never returns (the program ends from Unload).
[[noreturn]] void Form_Activate();
// Ends the program at once.
[[noreturn]] void Form_Unload(std::int16_t& Cancel);
// Exit button: unloads the window.
void Command1_Click();

// Where the window goes, in twips: centred across the screen and 200 twips above
// the middle. Each half is taken with truncating 32-bit division before the
// subtraction; nothing is clamped.
std::int32_t PlaceLeft(std::int32_t screenWidth, std::int32_t windowWidth);
std::int32_t PlaceTop(std::int32_t screenHeight, std::int32_t windowHeight);

}  // namespace Form1
