// SPDX-License-Identifier: MIT
// The raw lamp program's arithmetic (bench/raw_lamps.cpp): where the tester's
// lamps stand, and which are lit for a key map or a pad reading. Apart from
// the program so that a test holds it to the tester's own window.
#pragma once

#include <array>
#include <cstdint>

#include "platform/forms.h"

namespace rawlamps {

inline constexpr int LampCount = 8;  // up, right, down, left, buttons 1..4

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Layout {
    int width = 0, height = 0;         // the client area
    std::array<Box, LampCount> lamps;  // in the client area
};

// The window's client size and its lamps (the Shape controls "Shape1"), at
// 15 twips a pixel, each container's corner added.
Layout LayoutOf(const forms::FormDescription& form);

// Lit lamps as bits (1 << lamp) from an XQueryKeymap reply: Up, Right, Down,
// Left, then Z, X, C, V, given as their key codes in that order (0: no such
// key). Opposite arrows held together cancel, as in the tester.
unsigned LitByKeys(const char (&keymap)[32], const std::array<unsigned char, LampCount>& keycodes);

// Lit lamps from a pad: a stick axis counts as pushed beyond a quarter of its
// range from the middle; `buttons` has bit i set for the pad's button i + 1.
struct Axis {
    int min = 0, max = 0, value = 0;
};
unsigned LitByPad(const Axis& x, const Axis& y, unsigned buttons);

}  // namespace rawlamps
