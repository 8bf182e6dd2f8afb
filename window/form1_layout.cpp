// SPDX-License-Identifier: MIT
// The tester window as data: positions and sizes in twips, each control measured
// from its container's top-left corner, listed in creation order.
#include <array>

#include "form1.h"
#include "lamps.h"
#include "resources/icon/quorvane_icon.h"

namespace Form1 {
namespace {

using forms::ControlDescription;
using forms::ControlKind;
using forms::NoIndex;

// Builds the constant table that Description hands to the window library. Small constexpr helpers
// fill in what controls of one kind share, Controls lists the results, and Description wraps them
// with the form's own properties. Names and indices tie the entries to the handlers: Form_Load
// writes texts through Label1, Label2 and Label3, Form_Activate colours Shape1 0 to 7, and the
// click handler matches Command1 with no index, so renaming or renumbering an entry needs the same
// change there.
constexpr ControlDescription Frame(std::string_view name, std::int32_t left, std::int32_t top, std::int32_t width,
                                   std::int32_t height, std::int16_t tabIndex) {
    return {.name = name,
            .index = NoIndex,
            .kind = ControlKind::Frame,
            .container = "Form1",
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .caption = "",
            .tabIndex = tabIndex};
}

// Shared by Arrow, Legend and the single labels, which pass NoIndex. A "-" caption is a
// placeholder that Form_Load overwrites.
constexpr ControlDescription Label(std::string_view name, std::int16_t index, std::string_view container,
                                   std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                                   std::string_view caption, std::int16_t tabIndex, bool autoSize = false) {
    return {.name = name,
            .index = index,
            .kind = ControlKind::Label,
            .container = container,
            .left = left,
            .top = top,
            .width = width,
            .height = height,
            .caption = caption,
            .tabIndex = tabIndex,
            .autoSize = autoSize};
}

// Arrow glyph beside a direction lamp; sized by its text.
constexpr ControlDescription Arrow(std::int16_t index, std::int32_t left, std::int32_t top, std::string_view glyph) {
    // Indices run up, right, down, left like the direction lamps; tab positions follow the
    // legends, so index 3 gets 10.
    return Label("Label4", index, "Frame1", left, top, 180, 180, glyph, static_cast<std::int16_t>(7 + index), true);
}

// Key legend line beside a button lamp; start-up writes its text.
constexpr ControlDescription Legend(std::int16_t index, std::int32_t top) {
    // Index 0 is button 1, whose lamp is Shape1 4; tab positions run from 3 to 6.
    return Label("Label3", index, "Frame1", 2520, top, 2295, 255, "-", static_cast<std::int16_t>(3 + index));
}

// Round lamp, dark red with a black outline until the loop lights it.
constexpr ControlDescription Lamp(std::int16_t index, std::int32_t left, std::int32_t top) {
    // Starting at LampOff matters: the display loop writes a lamp only when its colour changes, so
    // idle input repaints nothing even on the first pass.
    return {.name = "Shape1",
            .index = index,
            .kind = ControlKind::Shape,
            .container = "Frame1",
            .left = left,
            .top = top,
            .width = 375,
            .height = 375,
            .caption = "",
            .shape = forms::Shape::Circle,
            .backStyle = forms::BackStyle::Opaque,
            .backColor = LampOff,
            .borderColor = 0};
}

// The array size must follow the list: a missing entry would leave an empty, nameless control at
// the end. Frame1 comes before the controls it contains, and their positions add to its own:
// Image1 at 120, 90 sits at 480, 330 in the window.
constexpr std::array<ControlDescription, 21> Controls = {{
    Frame("Frame1", 360, 240, 4935, 2775, 1),
    {.name = "Image1",
     .index = NoIndex,
     .kind = ControlKind::Image,
     .container = "Frame1",
     .left = 120,
     .top = 90,
     .width = 495,
     .height = 495,
     .caption = ""},
    Lamp(5, 2040, 1080),
    Lamp(4, 2040, 600),
    Legend(3, 2140),
    Legend(2, 1665),
    Legend(1, 1185),
    Arrow(1, 1560, 1425, "→"),
    Arrow(3, 120, 1425, "←"),
    Arrow(2, 850, 2145, "↓"),
    Arrow(0, 850, 720, "↑"),
    Legend(0, 705),
    Lamp(7, 2040, 2040),
    Lamp(6, 2040, 1560),
    Lamp(3, 395, 1320),
    Lamp(2, 750, 1680),
    Lamp(1, 1115, 1320),
    Lamp(0, 750, 960),
    Label("Label2", NoIndex, "Frame1", 720, 240, 3975, 255, "-", 2),
    {.name = "Command1",
     .index = NoIndex,
     .kind = ControlKind::CommandButton,
     .container = "Form1",
     .left = 3960,
     .top = 3360,
     .width = 1335,
     .height = 375,
     .caption = "終了(&X)",
     .tabIndex = 0,
     .isDefault = true,
     .isCancel = true},
    Label("Label1", NoIndex, "Form1", 360, 3360, 3615, 495, "-", 11),
}};

}  // namespace

const forms::FormDescription& Description() {
    // Left and top hold only until Form_Load centres the window; the caption also becomes the
    // first line of Label1, and the icon the picture in Image1.
    static const forms::FormDescription form{
        .name = "Form1",
        .caption = "Quorvane 1.1",
        .left = 1080,
        .top = 1425,
        .width = 5670,
        .height = 4065,
        .borderStyle = forms::BorderStyle::FixedDialog,
        .maxButton = false,
        .minButton = false,
        .showInTaskbar = false,
        .scaleMode = forms::ScaleMode::Pixels,
        .icon = QuorvaneIcon,
        .controls = Controls,
    };
    return form;
}

}  // namespace Form1
