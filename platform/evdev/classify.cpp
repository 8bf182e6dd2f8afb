// SPDX-License-Identifier: MIT
#include "platform/evdev/classify.h"

#include <iterator>

namespace evdev {

bool IsJoystick(const Capabilities& d) {
    const auto key = [&](unsigned code) { return d.types[EV_KEY] && d.keys[code]; };
    const auto abs = [&](unsigned code) { return d.types[EV_ABS] && d.axes[code]; };
    const auto rel = [&](unsigned code) { return d.types[EV_REL] && d.relative[code]; };

    // Accelerometers (a pad's motion sensors too), touchscreens and pointers say what they are.
    if (d.properties[INPUT_PROP_ACCELEROMETER] || d.properties[INPUT_PROP_POINTER] || d.properties[INPUT_PROP_DIRECT])
        return false;
    // Touchpads, touchscreens and tablets: a touch, a finger or a tool (BTN_DIGI is the pen).
    if (key(BTN_TOUCH) || key(BTN_DIGI) || key(BTN_STYLUS) || key(BTN_TOOL_FINGER)) return false;

    // A mouse with more than 16 buttons runs into the joystick range: its
    // buttons there are no joystick's.
    unsigned buttons = 0;
    if (!key(BTN_JOYSTICK - 1)) {
        for (unsigned code = BTN_JOYSTICK; code < BTN_DIGI; ++code) buttons += key(code);
        for (unsigned code = BTN_TRIGGER_HAPPY1; code <= BTN_TRIGGER_HAPPY40; ++code) buttons += key(code);
        for (unsigned code = BTN_DPAD_UP; code <= BTN_DPAD_RIGHT; ++code) buttons += key(code);
    }
    unsigned axes = 0;  // rudders, throttles, wheels, hats: no pointer has them
    for (unsigned code = ABS_RX; code < ABS_PRESSURE; ++code) axes += abs(code);
    if (buttons + axes == 0) return false;

    const bool absoluteXY = abs(ABS_X) && abs(ABS_Y);
    bool mouseButton = false;
    for (unsigned code = BTN_MOUSE; code < BTN_JOYSTICK; ++code) mouseButton = mouseButton || key(code);
    // A pointer on absolute axes (a virtual machine's mouse, say).
    if (absoluteXY && mouseButton) return false;
    // A tablet's button pad: numbered buttons and a ring or wheel.
    if (key(BTN_0) && key(BTN_1) && (rel(REL_WHEEL) || abs(ABS_WHEEL)) && !(rel(REL_X) && rel(REL_Y))) return false;

    // A keyboard with a stray joystick button: several of these key groups.
    static constexpr unsigned keyboardKeys[] = {KEY_LEFTCTRL,  KEY_CAPSLOCK,      KEY_NUMLOCK, KEY_INSERT,
                                                KEY_MUTE,      KEY_CALC,          KEY_FILE,    KEY_MAIL,
                                                KEY_PLAYPAUSE, KEY_BRIGHTNESSDOWN};
    unsigned keyboard = 0;
    for (unsigned code : keyboardKeys) keyboard += key(code);
    if (keyboard >= 4) return false;
    // One button or one axis alone is no joystick: a stick's X and Y count too.
    return buttons + axes + (absoluteXY ? 2 : 0) >= 2;
}

bool SameDevice(const Identity& gone, const Identity& found) {
    if (gone.bus != found.bus || gone.vendor != found.vendor || gone.product != found.product ||
        gone.version != found.version || gone.name != found.name)
        return false;
    if (!gone.uniq.empty()) return gone.uniq == found.uniq;
    if (!gone.phys.empty()) return gone.phys == found.phys;
    return true;
}

}  // namespace evdev
