// SPDX-License-Identifier: MIT
// Reading an icon file's images without a toolkit's image plugins: the window
// holds its icon as bytes, and a toolkit's general image readers would load
// every format they know to read one small picture.
#pragma once

#include "platform/back_end.h"  // below the seams only

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace forms {

struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, top row first, not premultiplied
    // An image stored as PNG is left to the caller (PNG readers are in every
    // toolkit's core): these are its bytes, within the file's, and `argb` is
    // empty.
    std::span<const std::uint8_t> png;
};

// The images of an icon file (.ico): bitmaps of 1, 4, 8, 24 or 32 bits a pixel
// with their transparency mask, up to 256 x 256. Reading stops at the first
// image it cannot read; with none read, `why` says what was wrong.
std::vector<IconImage> ReadIconFile(std::span<const std::uint8_t> bytes, std::string& why);

}  // namespace forms
