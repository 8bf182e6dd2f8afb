// SPDX-License-Identifier: MIT
// make_icon: turns the icon's character map into a .ico file and a C++ source
// holding the same bytes (see quorvane_icon.h).
//
//   make_icon MAP.txt OUT.ico OUT.cpp
//
// The map is 32 lines of 32 characters, one a pixel, top row first: a letter
// for each colour of the standard 16-colour palette, '.' for transparent.
// Lines that begin with '#' are comments. A malformed map is refused with its
// line and column and exit status 1, and neither output is written, so a bad
// edit fails the build instead of shipping a garbled icon.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "resources/icon/quorvane_icon.h"

namespace {

constexpr int kSize = 32;
constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kInfoBytes = 40;
constexpr std::size_t kPaletteBytes = 16 * 4;
constexpr std::size_t kRowBytes = kSize / 2;     // two pixels a byte; 16 is already 4-byte aligned
constexpr std::size_t kMaskRowBytes = kSize / 8;  // one bit a pixel; 4 is already 4-byte aligned
constexpr std::size_t kPixelBytes = kRowBytes * kSize;
constexpr std::size_t kMaskBytes = kMaskRowBytes * kSize;
constexpr std::size_t kImageBytes = kInfoBytes + kPaletteBytes + kPixelBytes + kMaskBytes;
constexpr std::size_t kFileBytes = kHeaderBytes + kEntryBytes + kImageBytes;
static_assert(kImageBytes == 744);
static_assert(kFileBytes ==
              std::tuple_size_v<std::remove_cv_t<decltype(QuorvaneIcon)>>);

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

std::string Describe(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte 0x%02X", u);
    return hex;
}

Image ReadMap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refused(path + ": cannot open: " + std::strerror(errno));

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

class Writer {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> EncodeIcon(const Image& image) {
    Writer w;
    // ICONDIR: reserved, type 1 (icon), one image.
    w.U16(0);
    w.U16(1);
    w.U16(1);
    // ICONDIRENTRY
    w.U8(kSize);
    w.U8(kSize);
    w.U8(16);  // colours
    w.U8(0);   // reserved
    w.U16(1);  // planes
    w.U16(4);  // bits a pixel
    w.U32(static_cast<std::uint32_t>(kImageBytes));
    w.U32(static_cast<std::uint32_t>(kHeaderBytes + kEntryBytes));
    // BITMAPINFOHEADER; the height counts the colour image and the mask.
    w.U32(static_cast<std::uint32_t>(kInfoBytes));
    w.U32(kSize);
    w.U32(2 * kSize);
    w.U16(1);  // planes
    w.U16(4);  // bits a pixel
    w.U32(0);  // uncompressed
    w.U32(static_cast<std::uint32_t>(kPixelBytes + kMaskBytes));
    w.U32(0);  // pixels a metre, x and y: unused by icons
    w.U32(0);
    w.U32(0);  // colours used: 0 means all 16
    w.U32(0);  // important colours: all
    for (const Colour& c : kPalette) {
        w.U8(c.b);
        w.U8(c.g);
        w.U8(c.r);
        w.U8(0);
    }
    // Both bitmaps are stored bottom row first; the leftmost pixel takes the
    // high nibble (colour) or the high bit (mask).
    for (int y = kSize - 1; y >= 0; --y) {
        const auto& row = image[static_cast<std::size_t>(y)];
        for (std::size_t x = 0; x < kSize; x += 2)
            w.U8(static_cast<std::uint8_t>(row[x].index << 4 | row[x + 1].index));
    }
    for (int y = kSize - 1; y >= 0; --y) {
        const auto& row = image[static_cast<std::size_t>(y)];
        for (std::size_t x = 0; x < kSize; x += 8) {
            std::uint8_t bits = 0;
            for (std::size_t b = 0; b < 8; ++b)
                if (row[x + b].transparent) bits = static_cast<std::uint8_t>(bits | 0x80u >> b);
            w.U8(bits);
        }
    }
    if (w.Bytes().size() != kFileBytes) throw std::logic_error("icon layout does not add up");
    return w.Bytes();
}

std::string EncodeSource(const std::vector<std::uint8_t>& icon, const std::string& mapName) {
    std::ostringstream s;
    s << "// Generated by make_icon from " << mapName << ": edit the map, not this file.\n"
      << "#include \"resources/icon/quorvane_icon.h\"\n\n"
      << "const std::array<std::uint8_t, " << icon.size() << "> QuorvaneIcon{{";
    for (std::size_t i = 0; i < icon.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", icon[i]);
        s << (i % 16 == 0 ? "\n    " : " ") << hex;
    }
    s << "\n}};\n";
    return s.str();
}

void WriteFile(const std::string& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Refused(path + ": cannot create: " + std::strerror(errno));
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);  // leave no half-written output behind
        throw Refused(path + ": write failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_icon MAP.txt OUT.ico OUT.cpp\n";
        return 2;
    }
    try {
        const Image image = ReadMap(argv[1]);
        const std::vector<std::uint8_t> icon = EncodeIcon(image);
        const std::string source = EncodeSource(icon, std::filesystem::path(argv[1]).filename().string());
        WriteFile(argv[2], reinterpret_cast<const char*>(icon.data()), icon.size());
        try {
            WriteFile(argv[3], source.data(), source.size());
        } catch (const Refused&) {
            std::error_code ignored;
            std::filesystem::remove(argv[2], ignored);  // the pair goes together or not at all
            throw;
        }
    } catch (const Refused& e) {
        std::cerr << "make_icon: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "make_icon: internal error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
