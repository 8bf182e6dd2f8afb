// SPDX-License-Identifier: MIT
// The SDL joystick layer on simulated evdev devices (umockdev): SDL's real Linux
// discovery through udev, and events read from the device node.
//
// The layer discovers once per process, so every test here needs a process of
// its own: ctest runs each test alone; by hand, pick one with --gtest_filter.
#include "platform/joystick.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "input/joy_input.h"
#include "platform/keyboard.h"
#include "tests/support/recorded_device.h"

// No key is ever held: these tests read the joystick alone.
std::int16_t GetAsyncKeyState(std::int32_t) { return 0; }

namespace {

// The devices written by data/make_devices.py. udev lists them in this order.
struct Device {
    // Recording's name under DEVICE_DATA_DIR, handed to PlugRecorded.
    const char* file;
    // Also the key by which Send finds the testbed's descriptor for the device.
    const char* node;
    // Used for uevents and removal, so it must match the path of the recorded device.
    const char* syspath;
};
constexpr Device Keyboard{"keyboard", "/dev/input/event1", "/sys/devices/virtual/input/input1/event1"};
constexpr Device TiltSensor{"tilt_sensor", "/dev/input/event2", "/sys/devices/virtual/input/input2/event2"};
constexpr Device Mouse{"mouse", "/dev/input/event3", "/sys/devices/virtual/input/input3/event3"};
// 0..255 stick resting at 128, D-pad as hat 0, 8 buttons; 1209:a0f1.
constexpr Device Pad8{"pad_u8", "/dev/input/event4", "/sys/devices/virtual/input/input4/event4"};
// -32768..32767 on X, Y and Z, no hat, 15 buttons; 1209:a0f2.
constexpr Device Pad16{"pad_s16", "/dev/input/event5", "/sys/devices/virtual/input/input5/event5"};

// An input_event without its timestamp, which Send leaves zero.
struct Event {
    std::uint16_t type, code;
    std::int32_t value;
};

// Fills the whole record with one byte, so that a field a call leaves unwritten keeps a
// recognisable value and two records can be compared with memcmp.
JOYINFO Filled(unsigned char byte) {
    JOYINFO info;
    std::memset(&info, byte, sizeof info);
    return info;
}

// Gives a test an empty simulated device tree. Tests plug their pads before the first joystick
// call, because that call fixes the list of ids; later changes go through PlugLater and Unplug.
class EvdevPads : public ::testing::Test {
protected:
    void SetUp() override {
        // Shared by all tests of the process: the first finds it false and sets it, and a second
        // one skips before it creates a testbed.
        static bool discoveredBefore = false;
        if (std::exchange(discoveredBefore, true))
            GTEST_SKIP() << "needs a process of its own: run it alone with --gtest_filter";
        bed_ = umockdev_testbed_new();
    }
    void TearDown() override {
        // Null after a skip, since TearDown still runs then.
        if (bed_ != nullptr) g_object_unref(bed_);
    }

    // Sends no uevent, so a pad plugged this way is found by listing the devices. A failed
    // assertion leaves this helper but does not stop the calling test.
    void Plug(const Device& device) { ASSERT_TRUE(PlugRecorded(bed_, DEVICE_DATA_DIR, device.file, device.node)); }
    // A device that arrives while the program runs: udev announces it.
    void PlugLater(const Device& device) {
        // The device has to exist before its "add" event, because whoever hears the event looks it
        // up.
        Plug(device);
        umockdev_testbed_uevent(bed_, device.syspath, "add");
    }
    void Unplug(const Device& device) {
        // Announced while the device is still in the testbed; the uevent needs its entry there.
        umockdev_testbed_uevent(bed_, device.syspath, "remove");
        umockdev_testbed_remove_device(bed_, device.syspath);
    }

    // The device reports `events` as one frame (closed by SYN_REPORT).
    void Send(const Device& device, std::initializer_list<Event> events) {
        std::vector<input_event> frame;
        for (const Event& e : events) frame.push_back(input_event{{}, e.type, e.code, e.value});
        frame.push_back(input_event{{}, EV_SYN, SYN_REPORT, 0});
        // Not closed here: later calls for the same node ask for it again.
        const int fd = umockdev_testbed_get_dev_fd(bed_, device.node);
        ASSERT_GE(fd, 0);
        const auto bytes = static_cast<ssize_t>(frame.size() * sizeof(input_event));
        ASSERT_EQ(write(fd, frame.data(), frame.size() * sizeof(input_event)), bytes);
    }

    // A 32-bit field that joyGetPos left alone would read 0xA5A5A5A5, which none of the expected
    // values equals.
    static JOYINFO Read(std::uint32_t id) {
        JOYINFO info = Filled(0xA5);
        EXPECT_EQ(joyGetPos(id, &info), JOYERR_NOERROR);
        return info;
    }
    static JOYCAPSA Caps(std::uint32_t id) {
        JOYCAPSA caps{};
        EXPECT_EQ(joyGetDevCapsA(id, &caps, sizeof caps), JOYERR_NOERROR);
        return caps;
    }

    // Owned reference, released in TearDown.
    UMockdevTestbed* bed_ = nullptr;
};

TEST_F(EvdevPads, KeyboardTiltSensorAndMouseGetNoIdAndThePadAfterThemIsZero) {
    Plug(Keyboard);
    Plug(TiltSensor);
    Plug(Mouse);
    Plug(Pad8);

    // The first joystick call, hence discovery: all four devices must be plugged by now.
    EXPECT_EQ(joyGetNumDevs(), 1u);
    const JOYCAPSA caps = Caps(0);
    EXPECT_STREQ(caps.szPname, "Quorvane Test Pad 8-bit");
    EXPECT_EQ(caps.wMid, 0x1209);
    EXPECT_EQ(caps.wPid, 0xa0f1);
    JOYINFO info{};
    // One past the last id is a bad parameter, not an unplugged pad.
    EXPECT_EQ(joyGetPos(1, &info), JOYERR_PARMS);
}

TEST_F(EvdevPads, OnlyKeyboardTiltSensorAndMouseMeansNoJoystick) {
    Plug(Keyboard);
    Plug(TiltSensor);
    Plug(Mouse);

    EXPECT_EQ(joyGetNumDevs(), 0u);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_PARMS);
}

TEST_F(EvdevPads, NoDeviceAtAll) {
    JOYINFO info{};
    // Here discovery starts from joyGetPos instead of joyGetNumDevs, and must cope with an empty
    // list.
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_PARMS);
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_PARMS);
    EXPECT_EQ(joyGetNumDevs(), 0u);
}

TEST_F(EvdevPads, EightBitPadSpansTheFullRangeWithItsHatAndButtons) {
    Plug(Pad8);
    ASSERT_EQ(joyGetNumDevs(), 1u);
    EXPECT_EQ(Caps(0).wNumButtons, 8u);

    // SDL scales 0..255 onto its own range linearly: 257 per step.
    struct Case {
        std::int32_t raw;
        std::uint32_t reported;
    };
    // 65535 / 255 = 257, so the resting value 128 gives 128 * 257 = 32896, slightly off the exact
    // centre 32768.
    const Case cases[] = {{0, 0}, {255, 65535}, {128, 32896}, {64, 16448}, {1, 257}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
        // Y mirrors X so that swapped axes show up: raw 64 sends 191 on Y, and 191 * 257 = 49087 =
        // 65535 - 16448.
        Send(Pad8, {{EV_ABS, ABS_X, c.raw}, {EV_ABS, ABS_Y, 255 - c.raw}});
        const JOYINFO info = Read(0);
        EXPECT_EQ(info.wXpos, c.reported);
        EXPECT_EQ(info.wYpos, 65535 - c.reported);
        EXPECT_EQ(info.wZpos, 32768u) << "the pad has no third axis";
    }

    // The D-pad overrides the stick on its own axis while held.
    Send(Pad8, {{EV_ABS, ABS_X, 255}, {EV_ABS, ABS_Y, 128}, {EV_ABS, ABS_HAT0X, -1}});
    EXPECT_EQ(Read(0).wXpos, 0u);
    EXPECT_EQ(Read(0).wYpos, 32896u);
    // X is not sent again: the stick still stands at 255, so letting go of the hat alone brings
    // back 65535.
    Send(Pad8, {{EV_ABS, ABS_HAT0X, 0}, {EV_ABS, ABS_HAT0Y, 1}});
    EXPECT_EQ(Read(0).wXpos, 65535u);
    EXPECT_EQ(Read(0).wYpos, 65535u);
    Send(Pad8, {{EV_ABS, ABS_HAT0Y, 0}});
    EXPECT_EQ(Read(0).wYpos, 32896u);

    for (int button = 0; button < 8; ++button) {
        Send(Pad8, {{EV_KEY, static_cast<std::uint16_t>(BTN_SOUTH + button), 1}});
        // Earlier buttons stay held, so the mask grows: for button 2 it is (2 << 2) - 1 = 7.
        EXPECT_EQ(Read(0).wButtons, (2u << button) - 1) << "buttons 0.." << button << " held";
    }
    Send(Pad8, {{EV_KEY, BTN_SOUTH, 0}});
    EXPECT_EQ(Read(0).wButtons, 0xFEu);
}

TEST_F(EvdevPads, SixteenBitPadSpansTheFullRangeOnAllThreeAxes) {
    Plug(Pad16);
    ASSERT_EQ(joyGetNumDevs(), 1u);
    const JOYCAPSA caps = Caps(0);
    EXPECT_EQ(caps.wNumButtons, 15u);
    EXPECT_EQ(caps.wPid, 0xa0f2);

    struct Case {
        std::int32_t raw;
        std::uint32_t reported;
    };
    // Each reading is raw + 32768: -1 gives 32767 and 16384 gives 49152.
    const Case cases[] = {{-32768, 0}, {32767, 65535}, {0, 32768}, {-1, 32767}, {16384, 49152}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
        Send(Pad16, {{EV_ABS, ABS_X, c.raw}, {EV_ABS, ABS_Y, c.raw}, {EV_ABS, ABS_Z, c.raw}});
        const JOYINFO info = Read(0);
        EXPECT_EQ(info.wXpos, c.reported);
        EXPECT_EQ(info.wYpos, c.reported);
        EXPECT_EQ(info.wZpos, c.reported);
    }

    // The first and last of the 15 buttons, bits 0 and 14.
    Send(Pad16, {{EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_SOUTH + 14, 1}});
    EXPECT_EQ(Read(0).wButtons, 1u | 1u << 14);
}

TEST_F(EvdevPads, PadUnpluggedMidRunAnswersUnpluggedAndTheOtherKeepsItsId) {
    Plug(Pad8);
    Plug(Pad16);
    ASSERT_EQ(joyGetNumDevs(), 2u);
    // Proves that the pad answered before it was pulled, so the later error comes from the
    // unplugging.
    Send(Pad8, {{EV_KEY, BTN_SOUTH, 1}});
    ASSERT_EQ(Read(0).wButtons, 1u);

    Unplug(Pad8);

    const JOYINFO untouched = Filled(0x5A);
    JOYINFO info = untouched;
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << "record written on failure";
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);

    // The lost pad keeps its place in the count; otherwise the second pad would slide from id 1 to
    // 0.
    EXPECT_EQ(joyGetNumDevs(), 2u);
    Send(Pad16, {{EV_ABS, ABS_X, 32767}, {EV_KEY, BTN_SOUTH + 1, 1}});
    const JOYINFO other = Read(1);
    EXPECT_EQ(other.wXpos, 65535u);
    EXPECT_EQ(other.wButtons, 2u);
}

TEST_F(EvdevPads, PadPluggedLaterGetsNoId) {
    Plug(Pad8);
    ASSERT_EQ(joyGetNumDevs(), 1u);

    PlugLater(Pad16);
    // Lets SDL take in the "add" event.
    SDL_JoystickUpdate();
    // Without this check the test would also pass if SDL had simply missed the pad.
    ASSERT_EQ(SDL_NumJoysticks(), 2) << "SDL did not see the new pad";

    EXPECT_EQ(joyGetNumDevs(), 1u);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(1, &info), JOYERR_PARMS);
}

// Through the input module: with the edge zone at 16384 of 65536, a 0..255
// stick points left or right only in the outer quarter of its travel.
TEST_F(EvdevPads, InputModuleFindsThePadBehindOtherDevicesAndReadsItsOuterQuarters) {
    using namespace JoyInput;
    Plug(Keyboard);
    Plug(TiltSensor);
    Plug(Mouse);
    Plug(Pad8);

    // Runs discovery, so it has to follow the plugging.
    InitJoystick(16384);
    ASSERT_EQ(JoyID, 0);
    EXPECT_EQ(JoyNumButtons, 8);
    EXPECT_EQ(JoyXLow, 16384);
    // 65535 - 16384, the mirror image of the low threshold.
    EXPECT_EQ(JoyXHigh, 49151);

    struct Case {
        std::int32_t raw;
        std::int16_t direction;
    };
    // The values on both sides of each threshold: 63 * 257 = 16191 is below 16384 and 64 * 257 =
    // 16448 is not; 191 * 257 = 49087 stays within 49151 and 192 * 257 = 49344 passes it.
    const Case cases[] = {{0, -1}, {63, -1}, {64, 0}, {128, 0}, {191, 0}, {192, 1}, {255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
        Send(Pad8, {{EV_ABS, ABS_X, c.raw}, {EV_ABS, ABS_Y, c.raw}});
        PollInput();
        EXPECT_EQ(JoyX, c.direction);
        EXPECT_EQ(JoyY, c.direction);
    }

    // The last case left both axes at 255, so X still points right while the hat turns Y from down
    // to up.
    Send(Pad8, {{EV_ABS, ABS_HAT0Y, -1}, {EV_KEY, BTN_SOUTH + 1, 1}});
    PollInput();
    EXPECT_EQ(JoyX, 1);
    EXPECT_EQ(JoyY, -1) << "the D-pad wins over the stick held down";
    EXPECT_EQ(JoyButtons, 2u);

    // Unplugged: centred with nothing held, not stuck on the last reading.
    Unplug(Pad8);
    // The module's state changes on a poll, so the loss shows after this call.
    PollInput();
    EXPECT_EQ(JoyX, 0);
    EXPECT_EQ(JoyY, 0);
    EXPECT_EQ(JoyButtons, 0u);
}

}  // namespace
