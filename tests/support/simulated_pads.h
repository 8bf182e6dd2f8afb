// SPDX-License-Identifier: MIT
// Simulated evdev devices for the tests and the bench: a umockdev test bed
// that the joystick layer of this process, and of every program it starts,
// finds instead of the machine's own devices. Each device is recorded in
// tests/layer/evdev/data (make_devices.py): its sysfs and udev description
// (NAME.umockdev) and its ioctl replies (NAME.ioctl). Needs umockdev's
// preload library in the process (umockdev_restart.h).
#pragma once

#include <umockdev.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Device {
    const char* file;     // NAME of the recording
    const char* node;     // its node under /dev/input
    const char* syspath;  // for udev announcements ("" if none is sent)
};

inline constexpr Device Keyboard{"keyboard", "/dev/input/event1", "/sys/devices/virtual/input/input1/event1"};
inline constexpr Device TiltSensor{"tilt_sensor", "/dev/input/event2", "/sys/devices/virtual/input/input2/event2"};
inline constexpr Device Mouse{"mouse", "/dev/input/event3", "/sys/devices/virtual/input/input3/event3"};
// 0..255 stick resting at 128, D-pad as hat 0, 8 buttons; 1209:a0f1.
inline constexpr Device Pad8{"pad_u8", "/dev/input/event4", "/sys/devices/virtual/input/input4/event4"};
// -32768..32767 on X, Y and Z, no hat, 15 buttons; 1209:a0f2.
inline constexpr Device Pad16{"pad_s16", "/dev/input/event5", "/sys/devices/virtual/input/input5/event5"};

struct Event {
    std::uint16_t type, code;
    std::int32_t value;
};

// One umockdev test bed, empty until devices are plugged into it; they go
// with it.
class SimulatedPads {
public:
    SimulatedPads();
    ~SimulatedPads();
    SimulatedPads(const SimulatedPads&) = delete;
    SimulatedPads& operator=(const SimulatedPads&) = delete;

    UMockdevTestbed* Get() const { return bed_; }

    // Adds a recorded device. Empty when it is in; otherwise why not.
    std::string Plug(const Device& device);
    // The device reports `events` as one frame, closed by SYN_REPORT. False
    // if the frame could not be written whole.
    bool Send(const Device& device, const std::vector<Event>& events);
    // The node's file inside the test bed (stat() and chmod() there reach
    // the simulated node itself).
    std::string NodeFile(const Device& device) const;

private:
    UMockdevTestbed* bed_;
};

}  // namespace kit
