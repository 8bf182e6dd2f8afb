// SPDX-License-Identifier: MIT
// Icon files read without a toolkit: the program's own icon pixel for pixel
// against its character map, the other bitmap depths, and damaged files.
#include "platform/icon_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "resources/icon/icon_map.h"
#include "resources/icon/quorvane_icon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, lowest first, the order icon files use: Put(b, 40, 4) gives 28 00
// 00 00 in hex. n is at most 4, since a larger shift of a 32-bit value is undefined.
void Put(Bytes& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A bitmap image: info header, palette, colour rows, mask rows (given bottom-up).
Bytes Bitmap(int w, int h, int bits, const std::vector<std::uint32_t>& palette, const Bytes& rows, const Bytes& mask,
             std::uint32_t compression = 0) {
    // The fields up to the palette add up to the 40 bytes that the first one declares, so adding
    // or resizing one would shift the palette and pixels.
    Bytes b;
    Put(b, 40, 4);
    Put(b, static_cast<std::uint32_t>(w), 4);
    // An icon's height counts the colour rows and the mask rows together, so a 2 pixel high image
    // says 4. That holds here even when a case passes an empty mask.
    Put(b, static_cast<std::uint32_t>(2 * h), 4);
    Put(b, 1, 2);
    Put(b, static_cast<std::uint32_t>(bits), 2);
    Put(b, compression, 4);
    for (int i = 0; i < 3; ++i) Put(b, 0, 4);
    // The true number of entries, not the full 16 or 256 for the depth, which is what lets a test
    // use an index past the palette.
    Put(b, static_cast<std::uint32_t>(palette.size()), 4);
    Put(b, 0, 4);
    for (const std::uint32_t rgb : palette) Put(b, rgb, 4);  // stored blue, green, red, 0
    b.insert(b.end(), rows.begin(), rows.end());
    b.insert(b.end(), mask.begin(), mask.end());
    return b;
}

// Lays out a 6-byte header, a 16-byte directory entry for each image, then the images in the same
// order.
Bytes IconFile(const std::vector<Bytes>& images) {
    Bytes out;
    Put(out, 0, 2);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint32_t>(images.size()), 2);
    // Where the first image starts: 22 with one image, 54 with three. Each entry then moves it on
    // by its image's size, so the images must be appended without gaps.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const Bytes& image : images) {
        Put(out, 0, 4);  // size and colours: the bitmap's own header is what counts
        Put(out, 0, 4);
        Put(out, static_cast<std::uint32_t>(image.size()), 4);
        Put(out, offset, 4);
        offset += static_cast<std::uint32_t>(image.size());
    }
    for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// A returned PNG image refers to the bytes passed in, so the caller keeps them alive for as long
// as it uses the result.
std::vector<forms::IconImage> Read(const Bytes& bytes, std::string& why) { return forms::ReadIconFile(bytes, why); }

TEST(IconFileReader, TheProgramIconIsItsCharacterMap) {
    std::ifstream in(QV_ICON_MAP);
    const icon_map::Image map = icon_map::ReadMap(in, QV_ICON_MAP);
    std::string why;
    const auto images = forms::ReadIconFile(QuorvaneIcon, why);
    ASSERT_EQ(images.size(), 1u) << why;
    ASSERT_EQ(images[0].width, 32);
    ASSERT_EQ(images[0].height, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const icon_map::Pixel& p = map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const icon_map::Colour& c = icon_map::kPalette[p.index];
            // A transparent pixel is zero throughout, not just in its alpha; others are opaque, so
            // a red of 0x80 alone gives 0xFF800000.
            const std::uint32_t want =
                p.transparent ? 0u : 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
            // Stops at the first difference instead of reporting up to 1024 of them.
            ASSERT_EQ(images[0].argb[static_cast<std::size_t>(y * 32 + x)], want) << x << "," << y;
        }
}

TEST(IconFileReader, EveryDepthWithItsTransparency) {
    // Rows are stored bottom-up, each padded to 4 bytes: the mask's one set bit
    // is the bottom row's right pixel, which reads transparent.
    const Bytes mask2 = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
    struct Case {
        const char* what;
        Bytes image;
        std::vector<std::uint32_t> want;  // 2 x 2, top row first
    };
    // In the 1 bit case the second row, 0x80, is the top one: its bits 1, 0 pick 0xFF8000 and then
    // black. The bottom row, 0x40, has bits 0, 1, but the mask clears the right pixel. In the 24
    // bit case 1, 2, 3 are blue, green and red, giving 0x030201, and each 6-byte row is padded to
    // 8.
    const Case cases[] = {
        {"1 bit",
         Bitmap(2, 2, 1, {0x000000, 0xFF8000}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}, mask2),
         {0xFFFF8000, 0xFF000000, 0xFF000000, 0}},
        {"4 bits, an index past the palette is black",
         Bitmap(2, 2, 4, {0x112233, 0x445566}, {0x10, 0, 0, 0, 0x07, 0, 0, 0}, mask2),
         {0xFF112233, 0xFF000000, 0xFF445566, 0}},
        {"8 bits",
         Bitmap(2, 2, 8, {0x0000FF, 0x00FF00}, {0, 1, 0, 0, 1, 0, 0, 0}, mask2),
         {0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0}},
        {"24 bits",
         Bitmap(2, 2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, mask2),
         {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0}},
        {"32 bits: its alpha, not the mask",
         Bitmap(2, 2, 32, {}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0x10}, mask2),
         {0x00090807, 0x100C0B0A, 0x80030201, 0xFF060504}},
        {"32 bits with no alpha at all: the mask",
         Bitmap(2, 2, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, mask2),
         {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0}},
        {"32 bits without a mask",
         Bitmap(2, 2, 32, {}, {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF}, {}),
         {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto images = Read(IconFile({c.image}), why);
        ASSERT_EQ(images.size(), 1u) << c.what << ": " << why;
        EXPECT_EQ(images[0].argb, c.want) << c.what;
    }
}

TEST(IconFileReader, APngImageIsHandedOnAndADamagedSecondImageLeavesTheFirst) {
    // The eight signature bytes are what mark a PNG. The rest need not be a valid one, because the
    // reader passes the bytes on without decoding them.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    const Bytes good = Bitmap(1, 1, 24, {}, {1, 2, 3, 0}, {0, 0, 0, 0});
    std::string why;
    // Held in a variable because images[0].png is read after the call has returned. The last image
    // has 16 bits a pixel, which the reader refuses, yet the two before it are kept.
    const Bytes file = IconFile({png, good, Bitmap(1, 1, 16, {}, {0, 0, 0, 0}, {0, 0, 0, 0})});
    const auto images = Read(file, why);  // a PNG image's bytes are the file's own
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(Bytes(images[0].png.begin(), images[0].png.end()), png);
    EXPECT_TRUE(images[0].argb.empty());
    EXPECT_EQ(images[1].argb, std::vector<std::uint32_t>{0xFF030201});
    EXPECT_EQ(why, "") << "something was read";
}

TEST(IconFileReader, DamagedFilesSayWhy) {
    const Bytes one = Bitmap(1, 1, 24, {}, {1, 2, 3, 0}, {0, 0, 0, 0});
    Bytes pastEnd = IconFile({one});
    // Entries start at byte 6 and keep the offset 12 bytes in. Changing 22 to 255 points beyond
    // the file's 70 bytes.
    pastEnd[6 + 12] = 0xFF;  // the image's offset
    Bytes cursor = IconFile({one});
    // The low byte of the type field, which is 1 for an icon and 2 for a cursor.
    cursor[2] = 2;
    Bytes cut = IconFile({one});
    // Leaves the header, which announces one image, and 6 of that entry's 16 bytes.
    cut.resize(12);
    Bytes wide = one;
    // The low and high bytes of the width: 0x0101 is 257, one more than the limit.
    wide[4] = 1, wide[5] = 1;  // 257 pixels
    struct Case {
        const char* what;
        Bytes file;
        std::string why;
    };
    // Four rows of 12 bytes are needed for 4 by 4 pixels at 24 bits, and the cut case has 3 bytes.
    // A missing mask is accepted at 32 bits, where alpha can replace it, but not at 24. Twenty
    // bytes are half a bitmap header.
    const Case cases[] = {
        {"nothing", {}, "not an icon file"},
        {"a cursor file", cursor, "not an icon file"},
        {"no image", IconFile({}), "the icon file holds no image"},
        {"a directory cut short", cut, "the icon file's directory is cut short"},
        {"an image past the end", pastEnd, "an image lies past the end of the icon file"},
        {"16 bits a pixel", IconFile({Bitmap(1, 1, 16, {}, {0, 0, 0, 0}, {0, 0, 0, 0})}),
         "an image has 16 bits a pixel"},
        {"compressed", IconFile({Bitmap(1, 1, 24, {}, {1, 2, 3, 0}, {0, 0, 0, 0}, 1)}), "an image is compressed"},
        {"too wide", IconFile({wide}), "an image is not 1 to 256 pixels a side"},
        {"pixels cut short", IconFile({Bitmap(4, 4, 24, {}, {1, 2, 3}, {})}), "an image is cut short"},
        {"no mask below 32 bits", IconFile({Bitmap(1, 1, 24, {}, {1, 2, 3, 0}, {})}), "an image is cut short"},
        {"a header shorter than a bitmap's", IconFile({Bytes(20, 0)}), "an image is cut short"},
    };
    for (const Case& c : cases) {
        std::string why;
        // With no usable image the result is empty, and the reason is the only way to tell these
        // cases apart.
        EXPECT_TRUE(Read(c.file, why).empty()) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

}  // namespace
