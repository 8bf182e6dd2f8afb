// SPDX-License-Identifier: MIT
// A joystick back end that finds no joystick, for measuring only: linked into a
// copy of the program, it shows what start-up time and memory the SDL back end
// (and the libraries libSDL2 brings with it) adds. The window it shows is the
// one the real program shows on a machine without a joystick.
#include "platform/joystick.h"

std::uint32_t joyGetNumDevs() { return 0; }
std::uint32_t joyGetPos(std::uint32_t, JOYINFO*) { return JOYERR_PARMS; }
std::uint32_t joyGetDevCapsA(std::uintptr_t, JOYCAPSA*, std::uint32_t) { return JOYERR_PARMS; }
