// SPDX-License-Identifier: MIT
#include "tests/support/tester_window.h"

#include <X11/keysym.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include "tests/support/program.h"
#include "window/form1.h"

namespace kit {

namespace {

// At 96 dpi, 15 twips to the pixel, rounded as the window rounds them.
int Px(std::int32_t twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// Matches both name and index, so one member of a control array can be told from another. An
// unknown control throws, rather than giving a position that a test would click or read by
// mistake.
const forms::ControlDescription& Find(std::string_view name, std::int16_t index) {
    for (const forms::ControlDescription& c : Form1::Description().controls)
        if (c.name == name && c.index == index) return c;
    throw std::invalid_argument("the window has no control " + std::string(name));
}

}  // namespace

// A control's position is relative to its container, so the corners of the enclosing containers
// are added until the window's own name is reached. Each value is rounded before adding: lefts of
// 1508 and 308 twips give 101 + 21 = 122 pixels, where rounding their sum would give 121.
Rect ClientRect(std::string_view name, std::int16_t index) {
    const forms::ControlDescription& control = Find(name, index);
    Rect r{Px(control.left), Px(control.top), Px(control.width), Px(control.height)};
    // Each container's corner, out to the window itself.
    for (std::string_view in = control.container; in != Form1::Description().name;) {
        // Containers are looked up without an index, so one that is a member of a control array is
        // not found and throws.
        const forms::ControlDescription& container = Find(in, forms::NoIndex);
        r.x += Px(container.left);
        r.y += Px(container.top);
        in = container.container;
    }
    return r;
}

Point Centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

Point LampCentre(int index) {
    if (index < 0 || index >= LampCount) throw std::out_of_range("no lamp " + std::to_string(index));
    return Centre(ClientRect("Shape1", static_cast<std::int16_t>(index)));
}

Point ExitCentre() { return Centre(ClientRect("Command1")); }

// Knows only these eight keysyms: the keypad arrows used in KeyCases and capital letters such as
// XK_Z give -1.
int LampOfKey(KeySym key) {
    switch (key) {
        case XK_Up: return 0;
        case XK_Right: return 1;
        case XK_Down: return 2;
        case XK_Left: return 3;
        case XK_z: return 4;
        case XK_x: return 5;
        case XK_c: return 6;
        case XK_v: return 7;
        default: return -1;
    }
}

namespace {

// Reads one pixel at each lamp's centre and goes on after a mismatch, so that `seen` holds all
// eight colours for the message in WaitForLamps. With `lit` 9, bits 0 and 3 are set, so the up and
// left lamps must show LampOn and the other six LampOff.
bool LampsShow(const XConnection& x, Window window, unsigned lit, std::array<Rgb, LampCount>& seen) {
    bool all = true;
    for (int i = 0; i < LampCount; ++i) {
        const Point centre = LampCentre(i);
        const std::vector<Rgb> pixel = x.Grab(window, centre.x, centre.y, 1, 1);
        // A failed grab is recorded as RGB(0,0,0).
        seen[static_cast<std::size_t>(i)] = pixel.empty() ? Rgb{} : pixel[0];
        const Rgb expected = (lit >> i) & 1u ? LampOn : LampOff;
        if (seen[static_cast<std::size_t>(i)] != expected) all = false;
    }
    return all;
}

}  // namespace

bool LampsShow(const XConnection& x, Window window, unsigned lit) {
    std::array<Rgb, LampCount> seen{};
    return LampsShow(x, window, lit, seen);
}

bool WaitForLamps(const XConnection& x, Window window, unsigned lit, std::string* why) {
    std::array<Rgb, LampCount> seen{};
    // Each poll overwrites `seen`, so after a timeout it holds the colours of the last attempt.
    const bool reached = WaitUntil([&] { return LampsShow(x, window, lit, seen); });
    if (!reached && why != nullptr) {
        std::string text = "lamps showed";
        for (int i = 0; i < LampCount; ++i)
            text += " " + std::to_string(i) + ":" + ToString(seen[static_cast<std::size_t>(i)]);
        *why = text;
    }
    return reached;
}

// The table is built on the first call and shared by later ones. `lit` combines lamp bits: Up+Left
// is 1 | 8 = 9.
const std::vector<KeyCase>& KeyCases() {
    // In the cancelling cases a button key comes last: once its lamp is lit the
    // program has read both opposite keys too, and shows neither direction.
    static const std::vector<KeyCase> cases = {
        {"Up", {XK_Up}, Lamp(0)},
        {"Right", {XK_Right}, Lamp(1)},
        {"Down", {XK_Down}, Lamp(2)},
        {"Left", {XK_Left}, Lamp(3)},
        {"Z", {XK_z}, Lamp(4)},
        {"X", {XK_x}, Lamp(5)},
        {"C", {XK_c}, Lamp(6)},
        {"V", {XK_v}, Lamp(7)},
        {"Up+Left", {XK_Up, XK_Left}, Lamp(0) | Lamp(3)},
        {"Down+Right", {XK_Down, XK_Right}, Lamp(2) | Lamp(1)},
        {"Left+Right cancel", {XK_Left, XK_Right, XK_z}, Lamp(4)},
        {"Up+Down cancel", {XK_Up, XK_Down, XK_x}, Lamp(5)},
        {"all four buttons", {XK_z, XK_x, XK_c, XK_v}, Lamp(4) | Lamp(5) | Lamp(6) | Lamp(7)},
        // The keypad's 8, 6, 2 and 4, NumLock being off as a server starts.
        {"keypad Up+Right", {XK_KP_Up, XK_KP_Right}, Lamp(0) | Lamp(1)},
        {"keypad Down+Left", {XK_KP_Down, XK_KP_Left}, Lamp(2) | Lamp(3)},
    };
    return cases;
}

}  // namespace kit
