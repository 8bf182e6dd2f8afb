// SPDX-License-Identifier: MIT
#include "bench/raw_layout.h"

#include <cmath>
#include <string_view>

namespace rawlamps {
namespace {

// Turns a form description into lamp boxes in pixels, and key or pad state into lamp bits.
// LayoutOf scales twips through Px and climbs containers with Find. LitByKeys and LitByPad each
// reduce their input to a sign per axis, which Directions maps to bits 0 to 3; buttons take bits 4
// to 7.
int Px(std::int32_t twips) { return static_cast<int>(std::lround(twips / 15.0)); }

const forms::ControlDescription* Find(const forms::FormDescription& form, std::string_view name) {
    for (const forms::ControlDescription& c : form.controls)
        if (c.name == name) return &c;
    return nullptr;
}

// For 0..255 the quarter is 63 and the middle 127, so 191 gives 1, 63 gives -1 and 64 to 190 give
// 0.
int Direction(const Axis& a) {
    const int quarter = (a.max - a.min) / 4, middle = a.min + (a.max - a.min) / 2;
    return (a.value > middle + quarter ? 1 : 0) - (a.value < middle - quarter ? 1 : 0);
}

unsigned Directions(int x, int y) {
    unsigned lit = 0;
    if (y < 0) lit |= 1u << 0;
    if (x > 0) lit |= 1u << 1;
    if (y > 0) lit |= 1u << 2;
    if (x < 0) lit |= 1u << 3;
    return lit;
}

}  // namespace

Layout LayoutOf(const forms::FormDescription& form) {
    Layout layout{Px(form.width), Px(form.height), {}};
    for (const forms::ControlDescription& c : form.controls) {
        if (c.name != "Shape1" || c.index < 0 || c.index >= LampCount) continue;
        Box box{Px(c.left), Px(c.top), Px(c.width), Px(c.height)};
        for (std::string_view in = c.container; in != form.name;) {
            const forms::ControlDescription* container = Find(form, in);
            // An unknown container ends the climb, and the box keeps the corners added so far.
            if (container == nullptr) break;
            box.x += Px(container->left);
            box.y += Px(container->top);
            in = container->container;
        }
        layout.lamps[static_cast<std::size_t>(c.index)] = box;
    }
    return layout;
}

unsigned LitByKeys(const char (&keymap)[32], const std::array<unsigned char, LampCount>& keycodes) {
    auto down = [&](int i) {
        const unsigned code = keycodes[static_cast<std::size_t>(i)];
        // Code 114 is bit 2 of byte 14. Without the zero check, bit 0 of byte 0 would light a lamp
        // that has no key.
        return code != 0 && ((static_cast<unsigned char>(keymap[code / 8]) >> (code % 8)) & 1u) != 0;
    };
    unsigned lit = Directions((down(1) ? 1 : 0) - (down(3) ? 1 : 0), (down(2) ? 1 : 0) - (down(0) ? 1 : 0));
    for (int i = 4; i < LampCount; ++i)
        if (down(i)) lit |= 1u << i;
    return lit;
}

unsigned LitByPad(const Axis& x, const Axis& y, unsigned buttons) {
    return Directions(Direction(x), Direction(y)) | (buttons & 0xFu) << 4;
}

}  // namespace rawlamps
