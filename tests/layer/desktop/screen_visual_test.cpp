// SPDX-License-Identifier: MIT
// Which visual the window gets, from the visuals a screen offers: the lists of
// Xvfb's 8-, 16- and 24-bit screens as this machine's Xvfb reports them, and the
// screens Xvfb cannot make (a colour-mapped default beside true-colour visuals,
// as other X servers offer it).
#include "platform/desktop/screen_visual.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace {

using desktop::PaintableVisual;
using desktop::VisualFormat;

// Checks that PaintableVisual picks the expected visual id, or none, given a default id and a list
// of formats. The helpers below build list entries, each table row pairs a list with the id it
// should yield, and one loop runs the rows. Everything is plain data, so no X connection is opened
// and screens of any make can be described.
constexpr std::uint8_t Pseudo = XCB_VISUAL_CLASS_PSEUDO_COLOR, Gray = XCB_VISUAL_CLASS_GRAY_SCALE,
                       True = XCB_VISUAL_CLASS_TRUE_COLOR, Direct = XCB_VISUAL_CLASS_DIRECT_COLOR,
                       StaticGray = XCB_VISUAL_CLASS_STATIC_GRAY, StaticColor = XCB_VISUAL_CLASS_STATIC_COLOR;

// The fields are id, class, depth, bits per pixel, then the red, green and blue masks. Depth 24 in
// a 32-bit pixel leaves the top byte outside the masks.
VisualFormat Rgb24(std::uint32_t id, std::uint8_t cls = True) { return {id, cls, 24, 32, 0xFF0000, 0xFF00, 0xFF}; }
VisualFormat Argb32(std::uint32_t id) { return {id, True, 32, 32, 0xFF0000, 0xFF00, 0xFF}; }
// 0xF800, 0x7E0 and 0x1F take 5, 6 and 5 bits, which fill the 16 without a gap.
VisualFormat Rgb565(std::uint32_t id, std::uint8_t cls = True) { return {id, cls, 16, 16, 0xF800, 0x7E0, 0x1F}; }
// Zero masks: the pixel value is an index into a colour map and holds no channels of its own.
VisualFormat Mapped8(std::uint32_t id, std::uint8_t cls) { return {id, cls, 8, 8, 0, 0, 0}; }

// Xvfb -screen 0 WxHx8: six 8-bit visuals, the default colour-mapped.
const std::vector<VisualFormat> Xvfb8 = {
    Mapped8(0x21, Pseudo),
    Mapped8(0x22, Gray),
    Mapped8(0x23, StaticColor),
    {0x24, True, 8, 8, 0xE0, 0x1C, 0x03},
    {0x25, Direct, 8, 8, 0xE0, 0x1C, 0x03},
    Mapped8(0x26, StaticGray),
};

TEST(PaintableVisual, ChoosesForEachScreen) {
    struct Case {
        const char* what;
        std::uint32_t defaultVisual;
        std::vector<VisualFormat> visuals;
        std::optional<std::uint32_t> chosen;
    };
    // List order must not decide: 0x40 stands before 0x30, yet 0x30 wins. Class outranks depth:
    // the 16-bit true colour 0x51 beats the 24-bit direct colour 0x31. A direct-colour default is
    // still kept over a true-colour neighbour.
    const Case cases[] = {
        {"Xvfb 24-bit: the default", 0x21, {Rgb24(0x21), Rgb24(0x22, Direct), Argb32(0x389)}, 0x21},
        {"Xvfb 24-bit, direct-colour default: kept, Qt paints it", 0x22, {Rgb24(0x21), Rgb24(0x22, Direct)}, 0x22},
        {"Xvfb 16-bit: the default", 0x21, {Rgb565(0x21), Rgb565(0x22, Direct), Argb32(0x60)}, 0x21},
        {"Xvfb 8-bit: nothing Qt paints (a 3-3-2 true colour neither)", 0x21, Xvfb8, std::nullopt},
        {"8-bit default beside 24 and 32 bits: 24", 0x21, {Mapped8(0x21, Pseudo), Argb32(0x40), Rgb24(0x30)}, 0x30},
        {"8-bit default beside 32 bits only", 0x21, {Mapped8(0x21, Pseudo), Argb32(0x40)}, 0x40},
        {"8-bit default beside 16 bits", 0x21, {Mapped8(0x21, Pseudo), Rgb565(0x50)}, 0x50},
        {"8-bit default: true colour before direct colour",
         0x21,
         {Mapped8(0x21, Pseudo), Rgb24(0x31, Direct), Rgb565(0x51)},
         0x51},
        {"grey only: not a colour screen", 0x21, {Mapped8(0x21, Gray), Mapped8(0x22, StaticGray)}, std::nullopt},
        {"24 bits packed three bytes a pixel: the 32-bit visual",
         0x21,
         {{0x21, True, 24, 24, 0xFF0000, 0xFF00, 0xFF}, Argb32(0x41)},
         0x41},
        {"24 bits in blue-green-red order", 0x21, {{0x21, True, 24, 32, 0xFF, 0xFF00, 0xFF0000}}, 0x21},
        {"15 bits", 0x21, {{0x21, True, 15, 16, 0x7C00, 0x3E0, 0x1F}}, 0x21},
        {"16 bits in an order Qt has no format for", 0x21, {{0x21, True, 16, 16, 0x1F, 0x7E0, 0xF800}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty expectation matches only an empty result, so a row without a usable visual
        // fails if some id is returned.
        EXPECT_EQ(PaintableVisual(c.defaultVisual, c.visuals), c.chosen);
    }
}

}  // namespace
