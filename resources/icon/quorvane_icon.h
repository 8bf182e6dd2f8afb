// SPDX-License-Identifier: MIT
// Quorvane's program icon: the bytes of a 32 x 32, 16-colour .ico file with a
// 1-bit transparency mask. make_icon generates the definition at build time from
// resources/icon/quorvane-icon.txt, so the window can set its icon without
// finding a file at run time. Deliberately in no namespace: it is the program's
// one icon, and its name already says whose it is.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::uint8_t, 766> QuorvaneIcon;
