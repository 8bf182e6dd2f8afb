// SPDX-License-Identifier: MIT
// What the tester adds to the status line for a user who cannot see its
// standard error (started from a desktop menu): a tooltip that names the
// controller in use or says why a pad could not be read, and, for the latter,
// one desktop notification at start.
#pragma once

#include <string>

#include "input/joy_input.h"

namespace Form1 {

// The input module's lines, under the tester's name; a pad that cannot be read
// is kept for the tooltip. Losing the key state's X server ends the program
// with status 1: its window is on that server too.
void SayFromInput(JoyInput::Message kind, const char* line, void* context);

// The first pad the input module could not read, as it said so; empty if none.
const std::string& PadProblem();

// The status line's tooltip, once the joystick has been looked for.
std::string StatusTip();

}  // namespace Form1
