// SPDX-License-Identifier: MIT
// icon_png: writes the program icon as a PNG for the desktop's icon theme,
// enlarged by a whole factor with nearest-neighbour scaling so that the pixel
// art stays crisp (every icon pixel becomes a SCALE x SCALE block).
//
//   icon_png SCALE OUT.png        SCALE 1..16
//
// It reads the icon the program itself carries (QuorvaneIcon, the .ico bytes
// made by make_icon), so the theme's icon cannot drift from the window's.
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/icon/quorvane_icon.h"

namespace {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // top row first
    Rgba& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    const Rgba& At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

std::uint32_t Le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The one image of a 16-colour .ico with its 1-bit mask, as make_icon writes it.
Image DecodeIcon(const std::uint8_t* ico, std::size_t size) {
    auto need = [&](std::size_t end) {
        if (end > size) throw std::runtime_error("icon data is cut short");
    };
    need(6 + 16);
    if (Le(ico, 2) != 0 || Le(ico + 2, 2) != 1 || Le(ico + 4, 2) != 1)
        throw std::runtime_error("not an icon file with exactly one image");
    const std::size_t image = Le(ico + 6 + 12, 4);
    need(image + 40);
    const std::uint8_t* info = ico + image;
    const auto width = static_cast<int>(Le(info + 4, 4));
    const auto height = static_cast<int>(Le(info + 8, 4)) / 2;  // colour image plus mask
    if (Le(info, 4) != 40 || Le(info + 14, 2) != 4 || Le(info + 16, 4) != 0 || width <= 0 || width % 8 != 0 ||
        height != width)
        throw std::runtime_error("not an uncompressed square 4-bit icon image");
    const std::uint8_t* palette = info + 40;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) / 2 + 3) / 4 * 4;
    const std::size_t maskRowBytes = (static_cast<std::size_t>(width) / 8 + 3) / 4 * 4;
    const std::uint8_t* colour = palette + 16 * 4;
    const std::uint8_t* mask = colour + rowBytes * static_cast<std::size_t>(height);
    need(static_cast<std::size_t>(mask - ico) + maskRowBytes * static_cast<std::size_t>(height));

    Image out{width, height, std::vector<Rgba>(static_cast<std::size_t>(width * height))};
    for (int y = 0; y < height; ++y) {
        const std::size_t stored = static_cast<std::size_t>(height - 1 - y);  // bottom row first
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            const std::uint8_t twoPixels = colour[stored * rowBytes + ux / 2];
            const std::uint8_t index = ux % 2 == 0 ? twoPixels >> 4 : twoPixels & 0x0F;
            const bool transparent = (mask[stored * maskRowBytes + ux / 8] & (0x80u >> (ux % 8))) != 0;
            if (transparent) continue;  // stays (0, 0, 0, 0)
            const std::uint8_t* bgrx = palette + 4 * index;
            out.At(x, y) = {bgrx[2], bgrx[1], bgrx[0], 0xFF};
        }
    }
    return out;
}

Image Enlarge(const Image& in, int scale) {
    Image out{in.width * scale, in.height * scale, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.At(x, y) = in.At(x / scale, y / scale);
    return out;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    Put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, png.data() + start, static_cast<uInt>(png.size() - start));
    Put32(png, static_cast<std::uint32_t>(crc));
}

// 8-bit RGBA, no interlace, every row with filter 0 (none): the images are tiny.
std::vector<std::uint8_t> EncodePng(const Image& image) {
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(image.height) * (1 + 4 * static_cast<std::size_t>(image.width)));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.At(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress the image");
    packed.resize(packedSize);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(image.width));
    Put32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, filter set 0, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: icon_png SCALE OUT.png\n";
        return 2;
    }
    char* end = nullptr;
    const long scale = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || scale < 1 || scale > 16) {
        std::cerr << "icon_png: SCALE must be a whole number from 1 to 16, not \"" << argv[1] << "\"\n";
        return 2;
    }
    const std::string path = argv[2];
    try {
        const Image icon = DecodeIcon(QuorvaneIcon.data(), QuorvaneIcon.size());
        const std::vector<std::uint8_t> png = EncodePng(Enlarge(icon, static_cast<int>(scale)));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);  // no half-written icon for the install step to pick up
            throw std::runtime_error(path + ": write failed");
        }
    } catch (const std::exception& e) {
        std::cerr << "icon_png: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
