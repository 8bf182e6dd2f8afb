// SPDX-License-Identifier: MIT
// The Qt window tests' own form: every kind of control, a frame holding most of
// them, twips that round both ways, and an icon file of two images.
#pragma once

#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/forms.h"

namespace qvtest {

// One image of an .ico file: `size` x `size` pixels at 4 bits a pixel in the
// standard 16 colours, all of palette index `colour` but for its top-left
// `clear` x `clear` pixels, which are transparent.
struct IconImage {
    int size;
    std::uint8_t colour;
    int clear;
};

inline std::vector<std::uint8_t> IconFile(std::initializer_list<IconImage> images) {
    static constexpr std::array<std::uint32_t, 16> palette = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<std::uint8_t> out;
    auto u8 = [&](std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); };
    auto u16 = [&](std::uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto colourRow = [](int size) { return static_cast<std::uint32_t>((size * 4 + 31) / 32 * 4); };
    auto maskRow = [](int size) { return static_cast<std::uint32_t>((size + 31) / 32 * 4); };

    u16(0);
    u16(1);  // icon
    u16(static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const IconImage& image : images) {
        const auto size = static_cast<std::uint32_t>(image.size);
        const std::uint32_t bytes = 40 + 64 + (colourRow(image.size) + maskRow(image.size)) * size;
        u8(size);
        u8(size);
        u8(16);  // colours
        u8(0);
        u16(1);  // planes
        u16(4);  // bits a pixel
        u32(bytes);
        u32(offset);
        offset += bytes;
    }
    for (const IconImage& image : images) {
        const int size = image.size;
        auto transparent = [&](int x, int y) { return x < image.clear && y < image.clear; };
        u32(40);
        u32(static_cast<std::uint32_t>(size));
        u32(static_cast<std::uint32_t>(size * 2));  // colour rows, then mask rows
        u16(1);
        u16(4);
        u32(0);
        u32((colourRow(size) + maskRow(size)) * static_cast<std::uint32_t>(size));
        u32(0);
        u32(0);
        u32(16);
        u32(0);
        for (const std::uint32_t rgb : palette) {
            u8(rgb & 0xFF);
            u8((rgb >> 8) & 0xFF);
            u8((rgb >> 16) & 0xFF);
            u8(0);
        }
        for (int y = size - 1; y >= 0; --y) {  // bottom-up
            std::vector<std::uint8_t> row(colourRow(size), 0);
            for (int x = 0; x < size; ++x) {
                const std::uint8_t index = transparent(x, y) ? 0 : image.colour;
                row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        for (int y = size - 1; y >= 0; --y) {
            std::vector<std::uint8_t> row(maskRow(size), 0);
            for (int x = 0; x < size; ++x)
                if (transparent(x, y))
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

// Red at 16 x 16, navy at 32 x 32 with a transparent 8 x 8 corner.
inline const std::vector<std::uint8_t>& TestIcon() {
    static const std::vector<std::uint8_t> bytes = IconFile({{16, 9, 0}, {32, 4, 8}});
    return bytes;
}

using forms::ControlKind;
using forms::NoIndex;

// At 96 dpi, 15 twips a pixel; the comments give the pixels.
inline constexpr std::array<forms::ControlDescription, 8> Controls = {{
    // (10, 20) 200 x 140
    {.name = "Box",
     .index = NoIndex,
     .kind = ControlKind::Frame,
     .container = "TestForm",
     .left = 150,
     .top = 300,
     .width = 3000,
     .height = 2100,
     .caption = "",
     .tabIndex = 2},
    // (74, 30) 40 x 25: 1115 twips are 74.33 px. Outlined in green, not filled.
    {.name = "Lamp",
     .index = 1,
     .kind = ControlKind::Shape,
     .container = "Box",
     .left = 1115,
     .top = 450,
     .width = 600,
     .height = 375,
     .caption = "",
     .shape = forms::Shape::Circle,
     .backStyle = forms::BackStyle::Transparent,
     .backColor = 0x0000FF,
     .borderColor = 0x00FF00},
    // (20, 30) 25 x 25, filled with 0x000080: RGB(128, 0, 0).
    {.name = "Lamp",
     .index = 0,
     .kind = ControlKind::Shape,
     .container = "Box",
     .left = 300,
     .top = 450,
     .width = 375,
     .height = 375,
     .caption = "",
     .shape = forms::Shape::Circle,
     .backStyle = forms::BackStyle::Opaque,
     .backColor = 0x000080,
     .borderColor = 0},
    // (10, 80) 180 x 17
    {.name = "Status",
     .index = NoIndex,
     .kind = ControlKind::Label,
     .container = "Box",
     .left = 150,
     .top = 1200,
     .width = 2700,
     .height = 255,
     .caption = "状態 ↑→↓←",
     .tabIndex = 3},
    // (57, 100) and the size of its two lines: 850 twips are 56.67 px.
    {.name = "Note",
     .index = 2,
     .kind = ControlKind::Label,
     .container = "Box",
     .left = 850,
     .top = 1500,
     .width = 180,
     .height = 180,
     .caption = "Line one\r\nLine two",
     .tabIndex = 4,
     .autoSize = true},
    // (160, 10) 33 x 33 until it shows a picture
    {.name = "Picture",
     .index = NoIndex,
     .kind = ControlKind::Image,
     .container = "Box",
     .left = 2400,
     .top = 150,
     .width = 495,
     .height = 495,
     .caption = ""},
    // (200, 170) 89 x 25: created first, but second in the tab order.
    {.name = "Quit",
     .index = NoIndex,
     .kind = ControlKind::CommandButton,
     .container = "TestForm",
     .left = 3000,
     .top = 2550,
     .width = 1335,
     .height = 375,
     .caption = "終了(&X)",
     .tabIndex = 1,
     .isDefault = true,
     .isCancel = true},
    // (10, 170) 89 x 25
    {.name = "Go",
     .index = NoIndex,
     .kind = ControlKind::CommandButton,
     .container = "TestForm",
     .left = 150,
     .top = 2550,
     .width = 1335,
     .height = 375,
     .caption = "&Go",
     .tabIndex = 0},
}};

// Outer position (80, 60), client area 300 x 200.
inline forms::FormDescription Form() {
    return {.name = "TestForm",
            .caption = "テスト窓 1.1",
            .left = 1200,
            .top = 900,
            .width = 4500,
            .height = 3000,
            .borderStyle = forms::BorderStyle::FixedDialog,
            .maxButton = false,
            .minButton = false,
            .showInTaskbar = false,
            .scaleMode = forms::ScaleMode::Pixels,
            .icon = TestIcon(),
            .controls = Controls};
}

// Runs the window's events until `done` holds; false if it never does (5 s).
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000) return false;
        forms::DoEvents();
        QThread::msleep(1);
    }
    return true;
}

}  // namespace qvtest
