// SPDX-License-Identifier: MIT
// What every window back end shares: twips and pixels, naming and finding
// controls, and giving up on a description the code does not match. No toolkit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/forms.h"

namespace forms::support {

inline constexpr double TwipsPerInch = 1440.0;

// At `dpi` dots per inch; whole pixels, rounded to the nearest.
inline int Pixels(double twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / TwipsPerInch)); }
inline float Twips(int pixels, double dpi) { return static_cast<float>(pixels * TwipsPerInch / dpi); }

// "Shape1(3)" or "Label1", as messages and object names spell controls.
inline std::string Describe(std::string_view name, std::int16_t index) {
    std::string text(name);
    if (index != NoIndex) text += "(" + std::to_string(index) + ")";
    return text;
}

// The description and the code disagree: nothing sensible can follow.
[[noreturn]] inline void ProgrammingError(const std::string& what) {
    std::fprintf(stderr, "quorvane: %s\n", what.c_str());
    std::fflush(nullptr);
    std::_Exit(3);
}

// Among a back end's controls (owning pointers with name and index): the one asked for.
template <typename Controls>
auto& Find(Controls& controls, std::string_view name, std::int16_t index) {
    for (auto& c : controls)
        if (c->index == index && c->name == name) return *c;
    ProgrammingError("the window has no control " + Describe(name, index));
}

// The command button that plays `role` (isDefault, isCancel), or null.
template <typename Controls, typename ControlType>
ControlType* FindButton(Controls& controls, bool ControlType::*role) {
    for (auto& c : controls)
        if (!c->isForm && c->kind == ControlKind::CommandButton && (*c).*role) return c.get();
    return nullptr;
}

}  // namespace forms::support
