// SPDX-License-Identifier: MIT
// Telling a joystick by its capability bits alone, reading sysfs capability
// attributes, and knowing a pad that comes back: tables of devices as their
// drivers describe them.
#include "platform/evdev/classify.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using evdev::Capabilities;

// Tests three decisions about input devices from tables alone, without opening a device node:
// whether capability bits describe a joystick, how a sysfs capability text turns into bits, and
// whether a device found is the one that went away. For the first, a row lists event codes and Of
// turns them into the Capabilities that IsJoystick judges. The other two tests hand their rows
// straight to SysfsBits and SameDevice.
struct Described {
    const char* what;
    std::initializer_list<unsigned> keys, axes, relative, properties;
    bool joystick;
};

// Derives the type bits from the codes listed, so a row can't name a key or axis and forget its
// type.
Capabilities Of(const Described& d) {
    Capabilities caps;
    // The kernel sets EV_SYN for every input device, so even the row with nothing in it has this
    // type.
    caps.types.set(EV_SYN);
    // The comma keeps both calls in the loop body: EV_KEY is set only if the row lists at least
    // one key. The axes and relative loops work the same way.
    for (unsigned code : d.keys) caps.keys.set(code), caps.types.set(EV_KEY);
    for (unsigned code : d.axes) caps.axes.set(code), caps.types.set(EV_ABS);
    for (unsigned code : d.relative) caps.relative.set(code), caps.types.set(EV_REL);
    // Properties are a separate bit set in evdev and have no event type to set.
    for (unsigned bit : d.properties) caps.properties.set(bit);
    return caps;
}

TEST(Classify, JoysticksAreToldFromOtherDevicesByTheirCapabilities) {
    // Many rows are near misses of one another. BTN_TRIGGER with X and Y is a stick, but with
    // BTN_LEFT and BTN_RIGHT added it is a mouse; BTN_SOUTH and BTN_EAST with X and Y are refused
    // once INPUT_PROP_DIRECT is set. Mouse buttons count up from BTN_LEFT, 0x110, so the
    // seventeenth is 0x120, which is BTN_JOYSTICK itself. Keep the game pad first: the check after
    // the loop takes devices[0].
    const Described devices[] = {
        {"game pad",
         {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_START},
         {ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_HAT0X, ABS_HAT0Y},
         {},
         {},
         true},
        {"old stick, two buttons", {BTN_TRIGGER, BTN_THUMB}, {ABS_X, ABS_Y}, {}, {}, true},
        {"stick with one trigger", {BTN_TRIGGER}, {ABS_X, ABS_Y}, {}, {}, true},
        {"D-pad and buttons, no stick", {BTN_SOUTH, BTN_EAST}, {ABS_HAT0X, ABS_HAT0Y}, {}, {}, true},
        {"pad with D-pad buttons only", {BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_SOUTH}, {}, {}, {}, true},
        {"wheel with pedals", {}, {ABS_WHEEL, ABS_GAS, ABS_BRAKE}, {}, {}, true},
        {"pad with a media key", {KEY_HOMEPAGE, BTN_SOUTH, BTN_EAST}, {ABS_X, ABS_Y}, {}, {}, true},
        {"pad's motion sensors",
         {},
         {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ},
         {},
         {INPUT_PROP_ACCELEROMETER},
         false},
        {"accelerometer without the property", {}, {ABS_X, ABS_Y, ABS_Z}, {}, {}, false},
        {"touchpad",
         {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH},
         {ABS_X, ABS_Y, ABS_MT_POSITION_X, ABS_MT_POSITION_Y},
         {},
         {INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD},
         false},
        {"pad's touchpad (no pointer property)", {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH}, {ABS_X, ABS_Y}, {}, {}, false},
        {"touchscreen", {BTN_TOUCH}, {ABS_X, ABS_Y}, {}, {INPUT_PROP_DIRECT}, false},
        {"pen tablet", {BTN_TOOL_PEN, BTN_STYLUS, BTN_TOUCH}, {ABS_X, ABS_Y, ABS_PRESSURE, ABS_TILT_X}, {}, {}, false},
        {"tablet's button pad", {BTN_0, BTN_1, BTN_2, BTN_3}, {ABS_X, ABS_Y, ABS_WHEEL}, {}, {}, false},
        {"screen of a pad, direct", {BTN_SOUTH, BTN_EAST}, {ABS_X, ABS_Y}, {}, {INPUT_PROP_DIRECT}, false},
        {"pointing stick",
         {BTN_LEFT, BTN_RIGHT},
         {},
         {REL_X, REL_Y},
         {INPUT_PROP_POINTER, INPUT_PROP_POINTING_STICK},
         false},
        {"mouse", {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, {}, {REL_X, REL_Y, REL_WHEEL}, {}, false},
        {"mouse with 20 buttons",
         {BTN_LEFT, BTN_JOYSTICK - 1, BTN_JOYSTICK, BTN_JOYSTICK + 1, BTN_JOYSTICK + 2},
         {},
         {REL_X, REL_Y},
         {},
         false},
        {"virtual machine's absolute mouse", {BTN_LEFT, BTN_RIGHT, BTN_TRIGGER}, {ABS_X, ABS_Y}, {}, {}, false},
        {"keyboard with stray pad buttons",
         {KEY_LEFTCTRL, KEY_CAPSLOCK, KEY_NUMLOCK, KEY_INSERT, BTN_SOUTH, BTN_EAST},
         {},
         {},
         {},
         false},
        {"keyboard", {KEY_ESC, KEY_A, KEY_LEFTCTRL, KEY_CAPSLOCK}, {}, {}, {}, false},
        {"power button", {KEY_POWER}, {}, {}, {}, false},
        {"a lone button", {BTN_TRIGGER}, {}, {}, {}, false},
        {"a lone rudder", {}, {ABS_RUDDER}, {}, {}, false},
        {"nothing at all", {}, {}, {}, {}, false},
    };
    for (const Described& d : devices) EXPECT_EQ(evdev::IsJoystick(Of(d)), d.joystick) << d.what;

    // Bits of a type the device does not report count for nothing.
    Capabilities pad = Of(devices[0]);
    // The key and axis bits stay set and only their types go, so a check that looked at the codes
    // alone would still see a full game pad here.
    pad.types.reset(EV_KEY);
    pad.types.reset(EV_ABS);
    EXPECT_FALSE(evdev::IsJoystick(pad));
}

TEST(Classify, SysfsCapabilityAttributesAreReadAsTheKernelWritesThem) {
    // The kernel writes these attributes as hexadecimal words of an unsigned long, the highest
    // word first, so bit positions depend on the word size. "1 0" means bit 64 where a long has 64
    // bits and bit 32 where it has 32.
    constexpr unsigned Long = sizeof(unsigned long) * 8;
    struct Case {
        std::string text;
        bool valid;
        std::initializer_list<unsigned> bits;
    };
    // 1b is binary 11011, hence bits 0, 1, 3 and 4. The last row is one digit too long for a word:
    // 17 digits where 16 fill 64 bits. Rows marked invalid list no bits, so a refused text must
    // also leave the set empty.
    const Case cases[] = {
        {"0\n", true, {}},
        {"3", true, {0, 1}},
        {"1b", true, {0, 1, 3, 4}},
        {"1 0", true, {Long}},
        {"8000 0 0 0\n", true, {3 * Long + 15}},  // past KEY_CNT on 64 bits: dropped
        {"ffffffff 0", true, {}},                 // filled below
        {"", false, {}},
        {"\n", false, {}},
        {"xyz", false, {}},
        {"1  2", false, {}},
        {"DEAD", false, {}},
        {std::string(Long / 4 + 1, '1'), false, {}},
    };
    for (const Case& c : cases) {
        std::bitset<KEY_CNT> bits;
        // No row expects bit 7, so a reader that only added bits to the set would fail on each of
        // them, the refused texts included.
        bits.set(7);  // anything before is forgotten
        EXPECT_EQ(evdev::SysfsBits(c.text, bits), c.valid) << '"' << c.text << '"';
        std::bitset<KEY_CNT> expected;
        // bitset::set throws for a position past the end, so the expectation is guarded by size.
        for (unsigned bit : c.bits)
            if (bit < KEY_CNT) expected.set(bit);
        // Eight f digits in the second word from the right are 32 set bits starting at Long: 64 to
        // 95 with 64-bit words.
        if (c.text == "ffffffff 0")
            for (unsigned bit = Long; bit < Long + 32; ++bit) expected.set(bit);
        EXPECT_EQ(bits, expected) << '"' << c.text << '"';
    }
}

TEST(Classify, APadComingBackIsKnownByItsIdentity) {
    const evdev::Identity pad{0x03, 0x1209, 0xa0f1, 0x100, "Pad", "", "usb-0000:00:14.0-4/input0"};
    // This pad has an id of its own (uniq), and that outweighs the path: a changed phys still
    // means the same device, while a changed uniq means a twin. For the wired pad above, a changed
    // phys means another device.
    const evdev::Identity wireless{0x05, 0x1209, 0xa0f1, 0x100, "Pad", "aa:bb:cc:dd:ee:ff", "11:22:33:44:55:66"};
    struct Case {
        const char* what;
        evdev::Identity gone, found;
        bool same;
    };
    // Takes the identity by value, so the change lands on a copy and the two base identities stay
    // intact for the rows that follow.
    const auto with = [](evdev::Identity id, auto change) {
        change(id);
        return id;
    };
    // The first six changes to the wired pad touch one field each, so a failing row points at the
    // field that SameDevice ignored.
    const Case cases[] = {
        {"the same pad", pad, pad, true},
        {"another bus", pad, with(pad, [](auto& i) { i.bus = 0x05; }), false},
        {"another maker", pad, with(pad, [](auto& i) { i.vendor = 0x046d; }), false},
        {"another product", pad, with(pad, [](auto& i) { i.product = 0xa0f2; }), false},
        {"another version", pad, with(pad, [](auto& i) { i.version = 0x101; }), false},
        {"another name", pad, with(pad, [](auto& i) { i.name = "Pad Motion Sensors"; }), false},
        {"another port", pad, with(pad, [](auto& i) { i.phys = "usb-0000:00:14.0-5/input0"; }), false},
        {"a twin with its own id", wireless, with(wireless, [](auto& i) { i.uniq = "aa:bb:cc:dd:ee:00"; }), false},
        {"its own id, on another adapter", wireless, with(wireless, [](auto& i) { i.phys = "other"; }), true},
        {"neither id nor path", with(pad, [](auto& i) { i.phys = ""; }), with(pad, [](auto& i) { i.phys = "x"; }),
         true},
    };
    // The device that went away is the first argument and the newcomer the second, in the order of
    // the row's fields.
    for (const Case& c : cases) EXPECT_EQ(evdev::SameDevice(c.gone, c.found), c.same) << c.what;
}

}  // namespace
