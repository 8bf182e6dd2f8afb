// SPDX-License-Identifier: MIT
// The evdev joystick layer on simulated devices (umockdev): its real discovery
// through udev, and events read from the device node through libevdev.
//
// The layer discovers once per process, so every test here needs a process of
// its own: ctest runs each test alone; by hand, pick one with --gtest_filter.
#include "platform/joystick.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <deque>
#include <iterator>
#include <fstream>
#include <sstream>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/joy_input.h"
#include "platform/keyboard.h"
#include "tests/support/simulated_pads.h"

// No key is ever held: these tests read the joystick alone.
std::int16_t GetAsyncKeyState(std::int32_t) { return 0; }

namespace {

// The back end's lines start with the host program's name: this test's.
const std::string Host = std::string(program_invocation_short_name) + ": ";

// Nodes that behave as the kernel's do in ways umockdev's do not, each named
// by its device (a pty under umockdev).
std::atomic<dev_t> unpluggedDevice{0};  // gone: polls as hung up, reads ENODEV
std::atomic<dev_t> failingDevice{0};    // there, but every read fails with EIO
std::atomic<dev_t> heldDevice{0};       // grabbed by another program: EVIOCGRAB answers EBUSY
std::atomic<unsigned> polls{0};         // poll() calls the program has made
// The test bed's own thread, which serves the nodes' ioctls, polls through here
// too, whenever it wakes: only the test's thread, where the program runs, counts.
const pid_t programThread = gettid();

bool Is(const std::atomic<dev_t>& device, int fd) {
    const dev_t which = device.load();
    struct stat node = {};
    return which != 0 && fstat(fd, &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == which;
}

}  // namespace

// The program's calls come here before they reach umockdev's preloaded library.
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (Is(unpluggedDevice, fd) || Is(failingDevice, fd)) {
        errno = Is(unpluggedDevice, fd) ? ENODEV : EIO;
        return -1;
    }
    return next(fd, buffer, size);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const Poll next = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    if (gettid() == programThread) ++polls;
    const auto broken = [](int fd) { return Is(unpluggedDevice, fd) || Is(failingDevice, fd); };
    bool any = false;
    for (nfds_t i = 0; i < count; ++i) any = any || broken(fds[i].fd);
    if (!any) return next(fds, count, timeout);
    int ready = next(fds, count, 0);  // the others, without waiting: the broken one answers now
    if (ready < 0) return ready;
    for (nfds_t i = 0; i < count; ++i) {
        if (!broken(fds[i].fd)) continue;
        if (fds[i].revents == 0) ++ready;
        fds[i].revents = static_cast<short>(Is(unpluggedDevice, fds[i].fd) ? POLLHUP | POLLERR : POLLERR);
    }
    return ready;
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
    using Ioctl = int (*)(int, unsigned long, void*);
    static const Ioctl next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    va_list rest;
    va_start(rest, request);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    if (request == EVIOCGRAB && Is(heldDevice, fd)) {
        errno = EBUSY;
        return -1;
    }
    return next(fd, request, argument);
}

namespace {

using kit::Device;
using kit::Event;
using kit::Keyboard;
using kit::Mouse;
using kit::Pad16;
using kit::Pad8;
using kit::TiltSensor;

JOYINFO Filled(unsigned char byte) {
    JOYINFO info;
    std::memset(&info, byte, sizeof info);
    return info;
}

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from this thread while it
// lives, so that a node without read permission is closed to it even as root.
class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride() {
        saved_ok_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (saved_ok_) syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutFileAccessOverride() {
        if (saved_ok_) syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool saved_ok_ = false;
};

class EvdevPads : public ::testing::Test {
protected:
    void SetUp() override {
        static bool discoveredBefore = false;
        if (std::exchange(discoveredBefore, true))
            GTEST_SKIP() << "needs a process of its own: run it alone with --gtest_filter";
        pads_ = std::make_unique<kit::SimulatedPads>();
    }
    void TearDown() override {
        unpluggedDevice = failingDevice = heldDevice = 0;
        pads_.reset();
    }

    void Plug(const Device& device) { ASSERT_EQ(pads_->Plug(device), ""); }
    // A device that arrives while the program runs: udev announces it.
    void PlugLater(const Device& device) {
        Plug(device);
        umockdev_testbed_uevent(pads_->Get(), device.syspath, "add");
    }
    // A recorded device, at /dev/input/eventN (if N is not its own number: a
    // node that has gone stays taken in the test bed, as the kernel gives a
    // device that comes back the next free number), and without its udev
    // properties if `udevData` is false: as in a container or sandbox, where
    // the device is in /dev and /sys but no udev database says what it is.
    Device PlugRecorded(const Device& device, unsigned number, bool udevData) {
        const std::string base = std::string(QV_DEVICE_DATA_DIR) + "/" + device.file;
        const unsigned was = static_cast<unsigned>(std::stoul(std::string(device.node).substr(16)));
        const auto relocated = [&](const std::string& path) {
            std::ifstream in(path);
            std::string line, text;
            const std::string from[] = {"event" + std::to_string(was), "/input" + std::to_string(was),
                                        "=" + std::to_string(64 + was), ":" + std::to_string(64 + was)};
            const std::string to[] = {"event" + std::to_string(number), "/input" + std::to_string(number),
                                      "=" + std::to_string(64 + number), ":" + std::to_string(64 + number)};
            while (std::getline(in, line)) {
                if (!udevData && line.rfind("E: ID_", 0) == 0) continue;
                for (std::size_t i = 0; i < std::size(from); ++i)
                    for (std::size_t at = line.find(from[i]); at != std::string::npos; at = line.find(from[i], at + 1))
                        if (at + from[i].size() == line.size() || !std::isdigit(line[at + from[i].size()]))
                            line.replace(at, from[i].size(), to[i]);
                text += line + "\n";
            }
            return text;
        };
        names_.push_back("/dev/input/event" + std::to_string(number));
        const char* node = names_.back().c_str();
        names_.push_back("/sys/devices/virtual/input/input" + std::to_string(number) + "/event" +
                         std::to_string(number));
        const char* syspath = names_.back().c_str();
        gchar* root = umockdev_testbed_get_root_dir(pads_->Get());
        const std::string ioctlFile = std::string(root) + "/" + device.file + std::to_string(number) + ".ioctl";
        g_free(root);
        std::ofstream(ioctlFile) << relocated(base + ".ioctl");

        GError* error = nullptr;
        const bool added =
            umockdev_testbed_add_from_string(pads_->Get(), relocated(base + ".umockdev").c_str(), &error) &&
            umockdev_testbed_load_ioctl(pads_->Get(), node, ioctlFile.c_str(), &error);
        EXPECT_TRUE(added) << (error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
        return Device{device.file, node, syspath};
    }
    void PlugWithoutUdevData(const Device& device) {
        PlugRecorded(device, static_cast<unsigned>(std::stoul(std::string(device.node).substr(16))), false);
    }
    // The device (pty) that the program's reads of `device` come from.
    dev_t DeviceOf(const Device& device) {
        // The test bed's own file: stat() of the node itself answers with the
        // recorded device number, not the pty's that reads come from.
        struct stat node = {};
        EXPECT_EQ(stat(pads_->NodeFile(device).c_str(), &node), 0);
        return node.st_rdev;
    }
    void Unplug(const Device& device) {
        unpluggedDevice = DeviceOf(device);
        umockdev_testbed_uevent(pads_->Get(), device.syspath, "remove");
        umockdev_testbed_remove_device(pads_->Get(), device.syspath);
    }
    // The node stays in place, but without read permission for anyone.
    void Lock(const Device& device) { ASSERT_EQ(chmod(device.node, 0), 0); }

    // The device reports `events` as one frame (closed by SYN_REPORT).
    void Send(const Device& device, const std::vector<Event>& events) { ASSERT_TRUE(pads_->Send(device, events)); }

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
    // Discovery, with what it wrote to stderr.
    static std::string DiscoverWithoutFileAccessOverride(std::uint32_t& count) {
        testing::internal::CaptureStderr();
        {
            const WithoutFileAccessOverride guard;
            count = joyGetNumDevs();
        }
        return testing::internal::GetCapturedStderr();
    }

    std::unique_ptr<kit::SimulatedPads> pads_;
    std::deque<std::string> names_;  // nodes and sys paths of devices plugged at another number
};

TEST_F(EvdevPads, KeyboardTiltSensorAndMouseGetNoIdAndThePadAfterThemIsZero) {
    Plug(Keyboard);
    Plug(TiltSensor);
    Plug(Mouse);
    Plug(Pad8);

    EXPECT_EQ(joyGetNumDevs(), 1u);
    const JOYCAPSA caps = Caps(0);
    EXPECT_STREQ(caps.szPname, "Quorvane Test Pad 8-bit");
    EXPECT_EQ(caps.wMid, 0x1209);
    EXPECT_EQ(caps.wPid, 0xa0f1);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(1, &info), JOYERR_PARMS);
}

TEST_F(EvdevPads, OnlyKeyboardTiltSensorAndMouseMeansNoJoystickAndNoWord) {
    Plug(Keyboard);
    Plug(TiltSensor);
    Plug(Mouse);

    testing::internal::CaptureStderr();
    EXPECT_EQ(joyGetNumDevs(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_PARMS);
}

TEST_F(EvdevPads, NoDeviceAtAll) {
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_PARMS);
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_PARMS);
    EXPECT_EQ(joyGetNumDevs(), 0u);
}

TEST_F(EvdevPads, EightBitPadSpansTheFullRangeWithItsHatAndButtons) {
    Plug(Pad8);
    ASSERT_EQ(joyGetNumDevs(), 1u);
    EXPECT_EQ(Caps(0).wNumButtons, 8u);

    // 0..255 onto 0..65535: 257 per step.
    struct Case {
        std::int32_t raw;
        std::uint32_t reported;
    };
    const Case cases[] = {{0, 0}, {255, 65535}, {128, 32896}, {64, 16448}, {1, 257}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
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
    Send(Pad8, {{EV_ABS, ABS_HAT0X, 0}, {EV_ABS, ABS_HAT0Y, 1}});
    EXPECT_EQ(Read(0).wXpos, 65535u);
    EXPECT_EQ(Read(0).wYpos, 65535u);
    Send(Pad8, {{EV_ABS, ABS_HAT0Y, 0}});
    EXPECT_EQ(Read(0).wYpos, 32896u);

    for (int button = 0; button < 8; ++button) {
        Send(Pad8, {{EV_KEY, static_cast<std::uint16_t>(BTN_SOUTH + button), 1}});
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
    const Case cases[] = {{-32768, 0}, {32767, 65535}, {0, 32768}, {-1, 32767}, {16384, 49152}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
        Send(Pad16, {{EV_ABS, ABS_X, c.raw}, {EV_ABS, ABS_Y, c.raw}, {EV_ABS, ABS_Z, c.raw}});
        const JOYINFO info = Read(0);
        EXPECT_EQ(info.wXpos, c.reported);
        EXPECT_EQ(info.wYpos, c.reported);
        EXPECT_EQ(info.wZpos, c.reported);
    }

    Send(Pad16, {{EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_SOUTH + 14, 1}});
    EXPECT_EQ(Read(0).wButtons, 1u | 1u << 14);
}

// The record's X, Y and Z are the device's ABS_X, ABS_Y and ABS_Z: pedals
// (Z and RZ, resting at their low end) show no direction, and move only Z.
TEST_F(EvdevPads, AxesAreTheDevicesOwnXYAndZAndOnesItLacksReadCentred) {
    const Device pedals{"pedals", "/dev/input/event15", ""};
    Plug(pedals);
    ASSERT_EQ(joyGetNumDevs(), 1u);
    JOYINFO info = Read(0);
    EXPECT_EQ(info.wXpos, 32768u);
    EXPECT_EQ(info.wYpos, 32768u);
    EXPECT_EQ(info.wZpos, 0u);

    Send(pedals, {{EV_ABS, ABS_Z, 255}, {EV_ABS, ABS_RZ, 255}});
    info = Read(0);
    EXPECT_EQ(info.wXpos, 32768u);
    EXPECT_EQ(info.wYpos, 32768u);
    EXPECT_EQ(info.wZpos, 65535u);
}

// Every pad a driver may describe: at rest, at both reported ends and beyond
// them. All plugged at once: ids follow the event numbers (4, 5, ..., 14), not
// the order of the names (event10 before event4).
TEST_F(EvdevPads, ReportedRangesMapOntoTheFullRangeAndRestInTheMiddle) {
    struct Reading {
        std::int32_t raw;
        std::uint32_t x, y;  // a one-axis pad's Y reads the middle
    };
    struct Range {
        const char* file;
        const char* name;
        std::int32_t rest;
        std::uint32_t atRest;
        std::vector<Reading> readings;
    };
    constexpr std::int32_t Min32 = INT32_MIN, Max32 = INT32_MAX;
    constexpr std::int32_t Lo30 = -(1 << 30), Hi30 = 1 << 30;
    const Range ranges[] = {
        {"pad_u8",
         "Quorvane Test Pad 8-bit",
         128,
         32896,
         {{0, 0, 0}, {255, 65535, 65535}, {-1, 0, 0}, {256, 65535, 65535}}},
        {"pad_s16",
         "Quorvane Test Pad 16-bit",
         0,
         32768,
         {{-32768, 0, 0}, {32767, 65535, 65535}, {-40000, 0, 0}, {40000, 65535, 65535}}},
        {"pad_10bit",
         "Quorvane Test Pad 10-bit",
         512,
         32800,
         {{0, 0, 0}, {1023, 65535, 65535}, {-1, 0, 0}, {1024, 65535, 65535}, {Max32, 65535, 65535}}},
        {"pad_flat_zero",
         "Quorvane Test Pad Flat 0",
         0,
         32768,
         {{-1, 32768, 32768}, {1, 32768, 32768}, {Min32, 32768, 32768}, {Max32, 32768, 32768}}},
        {"pad_flat_high",
         "Quorvane Test Pad Flat +40000",
         40000,
         32768,
         {{39999, 32768, 32768}, {40001, 32768, 32768}, {0, 32768, 32768}}},
        {"pad_flat_low",
         "Quorvane Test Pad Flat -40000",
         -40000,
         32768,
         {{-40001, 32768, 32768}, {-39999, 32768, 32768}, {0, 32768, 32768}}},
        {"pad_wide30",
         "Quorvane Test Pad 31-bit",
         0,
         32768,
         {{Lo30, 0, 0},
          {Hi30, 65535, 65535},
          {Lo30 - 1, 0, 0},
          {Hi30 + 1, 65535, 65535},
          {Min32, 0, 0},
          {Max32, 65535, 65535}}},
        {"pad_wide31",
         "Quorvane Test Pad 32-bit",
         0,
         32768,
         {{Min32, 0, 0}, {Max32, 65535, 65535}, {-1, 32767, 32767}, {1, 32768, 32768}}},
        // Minimum 1023, maximum 0: the minimum still reads as 0.
        {"pad_inverted",
         "Quorvane Test Pad Inverted",
         512,
         32735,
         {{1023, 0, 0}, {0, 65535, 65535}, {1024, 0, 0}, {-1, 65535, 65535}}},
        {"pad_one_axis",
         "Quorvane Test Pad One Axis",
         128,
         32896,
         {{0, 0, 32768}, {255, 65535, 32768}, {-1, 0, 32768}, {256, 65535, 32768}}},
        {"pad_hat_only",
         "Quorvane Test Pad Hat Only",
         0,
         32768,
         {{-1, 0, 0}, {1, 65535, 65535}, {-2, 0, 0}, {2, 65535, 65535}}},
    };
    std::vector<std::string> nodes;
    for (int number = 4; number <= 14; ++number) nodes.push_back("/dev/input/event" + std::to_string(number));
    std::vector<Device> devices;
    for (std::size_t i = 0; i < std::size(ranges); ++i) devices.push_back({ranges[i].file, nodes[i].c_str(), ""});
    for (const Device& device : devices) ASSERT_NO_FATAL_FAILURE(Plug(device));

    ASSERT_EQ(joyGetNumDevs(), std::size(ranges));
    for (std::uint32_t id = 0; id < std::size(ranges); ++id) {
        const Range& range = ranges[id];
        SCOPED_TRACE(range.file);
        EXPECT_STREQ(Caps(id).szPname, range.name);
        const bool hat = std::string(range.file) == "pad_hat_only";
        const std::uint16_t codeX = hat ? ABS_HAT0X : ABS_X, codeY = hat ? ABS_HAT0Y : ABS_Y;

        const JOYINFO rest = Read(id);
        EXPECT_EQ(rest.wXpos, range.atRest) << "at rest";
        EXPECT_EQ(rest.wYpos, hat || range.file == std::string("pad_one_axis") ? 32768u : range.atRest);
        // What the input module makes of it with the tester's edge zone: centre.
        EXPECT_TRUE(rest.wXpos >= 16384 && rest.wXpos <= 49151) << "a resting stick reads as a direction";

        for (const Reading& r : range.readings) {
            SCOPED_TRACE(testing::Message() << "raw " << r.raw);
            ASSERT_NO_FATAL_FAILURE(Send(devices[id], {{EV_ABS, codeX, r.raw}, {EV_ABS, codeY, r.raw}}));
            const JOYINFO info = Read(id);
            EXPECT_EQ(info.wXpos, r.x);
            EXPECT_EQ(info.wYpos, r.y);
        }
        ASSERT_NO_FATAL_FAILURE(Send(devices[id], {{EV_ABS, codeX, range.rest}, {EV_ABS, codeY, range.rest}}));
        EXPECT_EQ(Read(id).wXpos, range.atRest) << "back at rest";
    }
}

// Counted and numbered as the kernel's joystick interface does: BTN_JOYSTICK
// (0x120) and up in increasing order, then BTN_MISC (0x100) up to it; keyboard
// keys below BTN_MISC are no buttons.
TEST_F(EvdevPads, ButtonsAreNumberedFromBtnJoystickUpThenBtnMiscUp) {
    const Device hatOnly{"pad_hat_only", "/dev/input/event14", ""};
    const Device oneAxis{"pad_one_axis", "/dev/input/event13", ""};
    Plug(oneAxis);
    Plug(hatOnly);
    ASSERT_EQ(joyGetNumDevs(), 2u);

    // KEY_HOMEPAGE (0xac), BTN_0 (0x100), BTN_SOUTH, BTN_EAST, BTN_TRIGGER_HAPPY1 (0x2c0).
    EXPECT_EQ(Caps(1).wNumButtons, 4u);
    struct Case {
        std::uint16_t code;
        std::uint32_t bits;
    };
    const Case order[] = {
        {BTN_SOUTH, 1u << 0}, {BTN_EAST, 1u << 1}, {BTN_TRIGGER_HAPPY1, 1u << 2}, {BTN_0, 1u << 3}, {KEY_HOMEPAGE, 0}};
    for (const Case& c : order) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        Send(hatOnly, {{EV_KEY, c.code, 1}});
        EXPECT_EQ(Read(1).wButtons, c.bits);
        Send(hatOnly, {{EV_KEY, c.code, 0}});
    }

    // 40 buttons: the count says 40, the record's bits hold the first 32.
    EXPECT_EQ(Caps(0).wNumButtons, 40u);
    Send(oneAxis, {{EV_KEY, BTN_TRIGGER_HAPPY1 + 31, 1}, {EV_KEY, BTN_TRIGGER_HAPPY1 + 32, 1}});
    EXPECT_EQ(Read(0).wButtons, 1u << 31);
}

TEST_F(EvdevPads, UnreadablePadIsNamedWithItsReasonWhenNoneAnswers) {
    Plug(Keyboard);
    Plug(Pad8);
    Lock(Pad8);

    std::uint32_t count = 99;
    const std::string said = DiscoverWithoutFileAccessOverride(count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(said, Host +
                        "the game pad \"Quorvane Test Pad 8-bit\" (/dev/input/event4) cannot be read: "
                        "permission denied; see README \"Reading game pads as an ordinary user\"\n");
}

TEST_F(EvdevPads, UnreadablePadIsPassedOverForTheNextWithoutAWord) {
    Plug(Pad8);
    Plug(Pad16);
    Lock(Pad8);

    std::uint32_t count = 99;
    const std::string said = DiscoverWithoutFileAccessOverride(count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(said, "");
    EXPECT_STREQ(Caps(0).szPname, "Quorvane Test Pad 16-bit");
    Send(Pad16, {{EV_ABS, ABS_X, 32767}});
    EXPECT_EQ(Read(0).wXpos, 65535u);
}

// The kernel's buffer for the reader overflowed while a button was held: what
// was queued after it is dropped, and the state comes from the device again
// (here: nothing held, stick at rest, as its recording says). Without the
// resync the button would stay held and the half-read frame would stick.
TEST_F(EvdevPads, SynDroppedMidPressResynchronisesFromTheDevice) {
    Plug(Pad8);
    ASSERT_EQ(joyGetNumDevs(), 1u);
    Send(Pad8, {{EV_KEY, BTN_SOUTH, 1}, {EV_ABS, ABS_X, 255}});
    const JOYINFO pressed = Read(0);
    ASSERT_EQ(pressed.wButtons, 1u);
    ASSERT_EQ(pressed.wXpos, 65535u);

    Send(Pad8, {{EV_ABS, ABS_Y, 0}, {EV_SYN, SYN_DROPPED, 0}, {EV_KEY, BTN_EAST, 1}, {EV_ABS, ABS_X, 0}});
    const JOYINFO after = Read(0);
    EXPECT_EQ(after.wButtons, 0u);
    EXPECT_EQ(after.wXpos, 32896u);
    EXPECT_EQ(after.wYpos, 32896u);

    // Events after the resync count again.
    Send(Pad8, {{EV_KEY, BTN_EAST, 1}});
    EXPECT_EQ(Read(0).wButtons, 2u);
}

TEST_F(EvdevPads, PadUnpluggedMidRunAnswersUnpluggedAndTheOtherKeepsItsId) {
    Plug(Pad8);
    Plug(Pad16);
    ASSERT_EQ(joyGetNumDevs(), 2u);
    Send(Pad8, {{EV_KEY, BTN_SOUTH, 1}});
    ASSERT_EQ(Read(0).wButtons, 1u);

    Unplug(Pad8);

    const JOYINFO untouched = Filled(0x5A);
    for (int poll = 0; poll < 3; ++poll) {
        JOYINFO info = untouched;
        EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << "record written on failure";
    }
    JOYCAPSA caps{};
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);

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
    ASSERT_EQ(access(Pad16.node, R_OK), 0) << "the new pad is not there";

    EXPECT_EQ(joyGetNumDevs(), 1u);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(1, &info), JOYERR_PARMS);
}

// Where udev has no database (containers, sandboxes) or lists no joystick, the
// nodes' own capabilities tell: the keyboard, the tilt sensor and the mouse are
// none, and the pad after them is id 0 and reads as it does through udev.
TEST_F(EvdevPads, WithoutUdevDataThePadIsToldByItsOwnCapabilities) {
    for (const Device& device : {Keyboard, TiltSensor, Mouse, Pad8})
        ASSERT_NO_FATAL_FAILURE(PlugWithoutUdevData(device));

    testing::internal::CaptureStderr();
    ASSERT_EQ(joyGetNumDevs(), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const JOYCAPSA caps = Caps(0);
    EXPECT_STREQ(caps.szPname, "Quorvane Test Pad 8-bit");
    EXPECT_EQ(caps.wNumButtons, 8u);
    Send(Pad8, {{EV_ABS, ABS_X, 255}, {EV_ABS, ABS_HAT0Y, -1}, {EV_KEY, BTN_SOUTH + 2, 1}});
    const JOYINFO info = Read(0);
    EXPECT_EQ(info.wXpos, 65535u);
    EXPECT_EQ(info.wYpos, 0u);
    EXPECT_EQ(info.wButtons, 4u);
}

// Nodes that cannot be opened are told by what sysfs says of them: the pad is
// named, the keyboard before it is not.
TEST_F(EvdevPads, WithoutUdevDataAnUnreadablePadIsNamedAndAnUnreadableKeyboardIsNot) {
    ASSERT_NO_FATAL_FAILURE(PlugWithoutUdevData(Keyboard));
    ASSERT_NO_FATAL_FAILURE(PlugWithoutUdevData(Pad8));
    Lock(Keyboard);
    Lock(Pad8);

    std::uint32_t count = 99;
    const std::string said = DiscoverWithoutFileAccessOverride(count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(said, Host +
                        "the game pad \"Quorvane Test Pad 8-bit\" (/dev/input/event4) cannot be read: "
                        "permission denied; see README \"Reading game pads as an ordinary user\"\n");
}

// A remapper grabs the real pad and offers a virtual one: the grabbed pad
// never answers, so the next one is taken, without a word.
TEST_F(EvdevPads, PadHeldByAnotherProgramIsPassedOverForTheNext) {
    Plug(Pad8);
    Plug(Pad16);
    heldDevice = DeviceOf(Pad8);

    testing::internal::CaptureStderr();
    ASSERT_EQ(joyGetNumDevs(), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(Caps(0).szPname, "Quorvane Test Pad 16-bit");
    Send(Pad16, {{EV_KEY, BTN_SOUTH, 1}});
    EXPECT_EQ(Read(0).wButtons, 1u);
}

TEST_F(EvdevPads, PadHeldByAnotherProgramIsNamedWhenNoneAnswers) {
    Plug(Keyboard);
    Plug(Pad8);
    heldDevice = DeviceOf(Pad8);

    testing::internal::CaptureStderr();
    EXPECT_EQ(joyGetNumDevs(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Host +
                  "the game pad \"Quorvane Test Pad 8-bit\" (/dev/input/event4) is held by another program "
                  "(an input remapper, say), which alone receives its input\n");
}

// A node that is there but whose reads fail for good (EIO) is no pad held in
// its last state: it counts as unplugged, and says so once.
TEST_F(EvdevPads, PadWhoseReadsFailForGoodCountsAsUnplugged) {
    using namespace JoyInput;
    Plug(Pad8);
    InitJoystick(16384);
    ASSERT_EQ(JoyID, 0);
    Send(Pad8, {{EV_KEY, BTN_SOUTH, 1}, {EV_ABS, ABS_X, 255}});
    PollInput();
    ASSERT_EQ(JoyButtons, 1u);
    ASSERT_EQ(JoyX, 1);

    failingDevice = DeviceOf(Pad8);
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 3; ++pass) {
        PollInput();
        EXPECT_EQ(JoyButtons, 0u);
        EXPECT_EQ(JoyX, 0);
    }
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Host +
                  "the game pad \"Quorvane Test Pad 8-bit\" (/dev/input/event4) can no longer be read: "
                  "input/output error; it counts as unplugged\n");
}

// Unplugged, then plugged back in: read again under its id, from its first
// state. Another pad that comes meanwhile takes neither its id nor a new one.
// While it is gone a pass costs one poll (of udev's monitor); with every pad
// present, one poll a pad, as before.
TEST_F(EvdevPads, PadPluggedBackInIsReadAgainUnderItsIdAndAnotherPadIsNot) {
    const Device other{"pad_10bit", "/dev/input/event6", "/sys/devices/virtual/input/input6/event6"};
    Plug(Pad8);
    Plug(Pad16);
    ASSERT_EQ(joyGetNumDevs(), 2u);
    Send(Pad8, {{EV_KEY, BTN_SOUTH, 1}});
    ASSERT_EQ(Read(0).wButtons, 1u);

    Unplug(Pad8);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    polls = 0;
    for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    EXPECT_EQ(polls.load(), 5u);

    PlugLater(other);
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    EXPECT_EQ(joyGetNumDevs(), 2u);
    EXPECT_EQ(joyGetPos(2, &info), JOYERR_PARMS);

    const Device back = PlugRecorded(Pad8, 9, true);
    umockdev_testbed_uevent(pads_->Get(), back.syspath, "add");
    EXPECT_EQ(Read(0).wButtons, 0u) << "the release it missed while gone";
    EXPECT_STREQ(Caps(0).szPname, "Quorvane Test Pad 8-bit");
    Send(back, {{EV_ABS, ABS_X, 0}, {EV_KEY, BTN_EAST, 1}});
    const JOYINFO moved = Read(0);
    EXPECT_EQ(moved.wXpos, 0u);
    EXPECT_EQ(moved.wButtons, 2u);

    polls = 0;
    Read(0);
    Read(1);
    EXPECT_EQ(polls.load(), 2u);
}

// The same without udev: an inotify watch on /dev/input sees the node come
// back. (The keyboard keeps /dev/input there, as a machine's own devices do.)
TEST_F(EvdevPads, WithoutUdevDataAPadPluggedBackInIsReadAgain) {
    ASSERT_NO_FATAL_FAILURE(PlugWithoutUdevData(Keyboard));
    ASSERT_NO_FATAL_FAILURE(PlugWithoutUdevData(Pad8));
    ASSERT_EQ(joyGetNumDevs(), 1u);
    Unplug(Pad8);
    JOYINFO info{};
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    polls = 0;
    for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    EXPECT_EQ(polls.load(), 5u);

    const Device back = PlugRecorded(Pad8, 9, false);
    Send(back, {{EV_KEY, BTN_SOUTH + 7, 1}});
    EXPECT_EQ(Read(0).wButtons, 0x80u);
}

// Through the input module: with the edge zone at 16384 of 65536, a 0..255
// stick points left or right only in the outer quarter of its travel.
TEST_F(EvdevPads, InputModuleFindsThePadBehindOtherDevicesAndReadsItsOuterQuarters) {
    using namespace JoyInput;
    Plug(Keyboard);
    Plug(TiltSensor);
    Plug(Mouse);
    Plug(Pad8);

    InitJoystick(16384);
    ASSERT_EQ(JoyID, 0);
    EXPECT_EQ(JoyNumButtons, 8);
    EXPECT_EQ(JoyXLow, 16384);
    EXPECT_EQ(JoyXHigh, 49151);

    struct Case {
        std::int32_t raw;
        std::int16_t direction;
    };
    const Case cases[] = {{0, -1}, {63, -1}, {64, 0}, {128, 0}, {191, 0}, {192, 1}, {255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw);
        Send(Pad8, {{EV_ABS, ABS_X, c.raw}, {EV_ABS, ABS_Y, c.raw}});
        PollInput();
        EXPECT_EQ(JoyX, c.direction);
        EXPECT_EQ(JoyY, c.direction);
    }

    Send(Pad8, {{EV_ABS, ABS_HAT0Y, -1}, {EV_KEY, BTN_SOUTH + 1, 1}});
    PollInput();
    EXPECT_EQ(JoyX, 1);
    EXPECT_EQ(JoyY, -1) << "the D-pad wins over the stick held down";
    EXPECT_EQ(JoyButtons, 2u);

    // Unplugged: centred with nothing held, not stuck on the last reading.
    Unplug(Pad8);
    PollInput();
    EXPECT_EQ(JoyX, 0);
    EXPECT_EQ(JoyY, 0);
    EXPECT_EQ(JoyButtons, 0u);
}

}  // namespace
