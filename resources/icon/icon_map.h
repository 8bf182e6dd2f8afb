// SPDX-License-Identifier: MIT
// The icon's character map: its palette and its reader, shared by make_icon and
// the fuzz target that feeds the reader arbitrary bytes.
//
// The map is 32 lines of 32 characters, one a pixel, top row first: a letter
// for each colour of the standard 16-colour palette, '.' for transparent.
// Lines that begin with '#' are comments; a CR before a line's end is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <stdexcept>
#include <string>

namespace icon_map {

constexpr int kSize = 32;

struct Colour {
    char key;
    std::uint8_t r, g, b;
};

// The standard 16-colour palette, in its usual order: the index is the pixel value.
constexpr std::array<Colour, 16> kPalette{{
    {'k', 0x00, 0x00, 0x00},  // black
    {'m', 0x80, 0x00, 0x00},  // maroon
    {'g', 0x00, 0x80, 0x00},  // green
    {'o', 0x80, 0x80, 0x00},  // olive
    {'n', 0x00, 0x00, 0x80},  // navy
    {'p', 0x80, 0x00, 0x80},  // purple
    {'t', 0x00, 0x80, 0x80},  // teal
    {'s', 0xC0, 0xC0, 0xC0},  // silver
    {'G', 0x80, 0x80, 0x80},  // grey
    {'r', 0xFF, 0x00, 0x00},  // red
    {'l', 0x00, 0xFF, 0x00},  // lime
    {'y', 0xFF, 0xFF, 0x00},  // yellow
    {'b', 0x00, 0x00, 0xFF},  // blue
    {'f', 0xFF, 0x00, 0xFF},  // fuchsia
    {'a', 0x00, 0xFF, 0xFF},  // aqua
    {'w', 0xFF, 0xFF, 0xFF},  // white
}};
constexpr char kTransparentKey = '.';

struct Pixel {
    std::uint8_t index = 0;  // 0 (black) under transparent pixels, as icon readers expect
    bool transparent = true;
};
using Image = std::array<std::array<Pixel, kSize>, kSize>;

// A refusal, already worded for the user.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string Describe(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte 0x%02X", u);
    return hex;
}

// Reads the map from `in`; `path` names it in refusals.
inline Image ReadMap(std::istream& in, const std::string& path) {
    Image image{};
    int rows = 0;
    int lineNo = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a map saved with CRLF
        if (!line.empty() && line.front() == '#') continue;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (rows == kSize)
            throw Refused(where + ": more than " + std::to_string(kSize) +
                          " pixel rows (a stray line? comments begin with '#')");
        if (line.size() != kSize)
            throw Refused(where + ": " + std::to_string(line.size()) + " pixels in the row, expected " +
                          std::to_string(kSize));
        for (int x = 0; x < kSize; ++x) {
            const char c = line[static_cast<std::size_t>(x)];
            Pixel& p = image[static_cast<std::size_t>(rows)][static_cast<std::size_t>(x)];
            if (c == kTransparentKey) continue;
            bool known = false;
            for (std::size_t i = 0; i < kPalette.size(); ++i) {
                if (kPalette[i].key == c) {
                    p = {static_cast<std::uint8_t>(i), false};
                    known = true;
                    break;
                }
            }
            if (!known)
                throw Refused(where + ":" + std::to_string(x + 1) + ": unknown character " + Describe(c) +
                              " (use . k m g o n p t s G r l y b f a w)");
        }
        ++rows;
    }
    if (in.bad()) throw Refused(path + ": read error");
    if (rows != kSize)
        throw Refused(path + ": " + std::to_string(rows) + " pixel rows, expected " + std::to_string(kSize));
    return image;
}

}  // namespace icon_map
