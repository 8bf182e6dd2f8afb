// SPDX-License-Identifier: MIT
// Joystick seam on the kernel's event interface: the event nodes that udev
// calls joysticks when the first call comes in get ids 0.. in the order of
// their node numbers, are opened once (read-only, never grabbed) and stay open
// for the run. Positions are reported the way the Windows platform reports
// every device: 0..65535 per axis, scaled from the range the device reports.
// joyGetPos runs in a display loop without pause: it allocates and logs nothing.
#include "platform/joystick.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t AxisMax = 65535;
constexpr std::uint32_t AxisMiddle = 32768;  // what a resting, absent or motionless axis reads
// The position record's X, Y and Z are the device's own X, Y and Z axes.
constexpr unsigned RecordAxes[] = {ABS_X, ABS_Y, ABS_Z};
constexpr unsigned MaxAxes = std::size(RecordAxes);
constexpr unsigned MaxButtonBits = 32;

struct Pad {
    libevdev* device;  // null once the pad has gone
    int fd;
    // Fixed when the pad is opened: the reading asks libevdev for nothing else.
    bool axes[MaxAxes];  // which of RecordAxes the device has; one it lacks reads centred
    bool hat;
    unsigned buttonCount;
    unsigned buttons[MaxButtonBits];
};

// A joystick that udev lists, before it is opened.
struct Listed {
    unsigned number;  // N of /dev/input/eventN
    std::string node;
    std::string name;
};

// Joystick event nodes as udev has them now, in the order of their numbers.
std::vector<Listed> ListJoysticks() {
    std::vector<Listed> found;
    udev* context = udev_new();
    if (context == nullptr) return found;
    udev_enumerate* list = udev_enumerate_new(context);
    if (list != nullptr && udev_enumerate_add_match_subsystem(list, "input") >= 0 &&
        udev_enumerate_add_match_property(list, "ID_INPUT_JOYSTICK", "1") >= 0 &&
        udev_enumerate_scan_devices(list) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
            udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (device == nullptr) continue;
            // The input device itself carries the property too; only its event node is read.
            const char* sysname = udev_device_get_sysname(device);
            const char* node = udev_device_get_devnode(device);
            unsigned number = 0;
            char tail = 0;
            if (node != nullptr && sysname != nullptr && std::sscanf(sysname, "event%u%c", &number, &tail) == 1) {
                udev_device* parent = udev_device_get_parent(device);  // owned by `device`
                const char* name = parent != nullptr ? udev_device_get_sysattr_value(parent, "name") : nullptr;
                found.push_back({number, node, name != nullptr ? name : ""});
            }
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(list);
    udev_unref(context);
    std::sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) { return a.number < b.number; });
    return found;
}

// Opens `listed`; on failure says why in `error` (an errno value).
bool Open(const Listed& listed, Pad& pad, int& error) {
    const int fd = open(listed.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    libevdev* device = nullptr;
    const int result = libevdev_new_from_fd(fd, &device);
    if (result < 0) {
        error = -result;
        close(fd);
        return false;
    }
    pad = Pad{device, fd, {}, false, 0, {}};
    // Not the first axes in code order: a set of pedals (Z and RZ only) would
    // read as a stick held up and to the left.
    for (unsigned axis = 0; axis < MaxAxes; ++axis)
        pad.axes[axis] = libevdev_has_event_code(device, EV_ABS, RecordAxes[axis]) != 0;
    pad.hat = libevdev_has_event_code(device, EV_ABS, ABS_HAT0X) || libevdev_has_event_code(device, EV_ABS, ABS_HAT0Y);
    // Buttons as the kernel's joystick interface counts and numbers them: from
    // BTN_JOYSTICK up to KEY_MAX, then BTN_MISC up to BTN_JOYSTICK; keyboard
    // keys below BTN_MISC are no buttons. The record's bits hold the first 32.
    auto addButton = [&](unsigned code) {
        if (!libevdev_has_event_code(device, EV_KEY, code)) return;
        if (pad.buttonCount < MaxButtonBits) pad.buttons[pad.buttonCount] = code;
        ++pad.buttonCount;
    };
    for (unsigned code = BTN_JOYSTICK; code <= KEY_MAX; ++code) addButton(code);
    for (unsigned code = BTN_MISC; code < BTN_JOYSTICK; ++code) addButton(code);
    return true;
}

std::string Reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::vector<Pad> Discover() {
    std::vector<Pad> pads;
    const Listed* unreadable = nullptr;
    int unreadableError = 0;
    const std::vector<Listed> listed = ListJoysticks();
    for (const Listed& candidate : listed) {
        Pad pad;
        int error = 0;
        if (Open(candidate, pad, error)) {
            pads.push_back(pad);
        } else if (unreadable == nullptr) {
            unreadable = &candidate;
            unreadableError = error;
        }
    }
    // Without this the user sees only "no joystick" and has no clue that the
    // pad is there but its node is closed to them.
    if (pads.empty() && unreadable != nullptr) {
        std::fprintf(stderr,
                     "quorvane: the game pad \"%s\" (%s) cannot be read: %s; "
                     "see README \"Reading game pads as an ordinary user\"\n",
                     unreadable->name.c_str(), unreadable->node.c_str(),
                     Reason(unreadableError).c_str());
    }
    return pads;
}

// Discovery runs once, on the first call of any seam function; later-plugged
// devices get no id, so ids stay stable for the run. The pads stay open until
// the process ends: the list is never destroyed, so nothing closes them early.
std::vector<Pad>& Pads() {
    static std::vector<Pad>& pads = *new std::vector<Pad>(Discover());
    return pads;
}

Pad* Find(std::uintptr_t id) {
    std::vector<Pad>& pads = Pads();
    return id < pads.size() ? &pads[id] : nullptr;
}

// Reads every event waiting on the pad, so that libevdev's copy of its state is
// current; after a SYN_DROPPED, libevdev refetches that state from the device.
// Says whether the pad is still there. A read is made only when the node has
// something to say (events, or that the device has gone), and then takes all
// that is waiting: a pass with the pad at rest costs one poll, no read.
bool Update(Pad& pad) {
    if (pad.device == nullptr) return false;
    unsigned mode = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        if (mode == LIBEVDEV_READ_FLAG_NORMAL && libevdev_has_event_pending(pad.device) <= 0) return true;
        input_event event;
        // BLOCKING only keeps libevdev from reading again while events it read are queued: the node is non-blocking.
        const int result = libevdev_next_event(pad.device, mode | LIBEVDEV_READ_FLAG_BLOCKING, &event);
        if (result == LIBEVDEV_READ_STATUS_SYNC) {
            mode = LIBEVDEV_READ_FLAG_SYNC;  // the resync's events follow
        } else if (result == -EAGAIN) {
            if (mode == LIBEVDEV_READ_FLAG_NORMAL) return true;
            mode = LIBEVDEV_READ_FLAG_NORMAL;  // resynced; read on
        } else if (result == -ENODEV) {
            libevdev_free(pad.device);
            close(pad.fd);
            pad.device = nullptr;
            return false;
        } else if (result < 0) {
            return true;  // nothing readable now; the state stays as it was
        }
    }
}

// `value` on the device's reported range, as 0..65535: the ends map to the ends
// and the middle to the middle, a value beyond an end counts as that end, and
// the reported minimum maps to 0 even when it is the larger number. 64-bit, as
// a range may be 2^32 - 1 wide.
std::uint32_t Scaled(std::int32_t value, std::int32_t minimum, std::int32_t maximum) {
    std::int64_t span = std::int64_t{maximum} - minimum;
    std::int64_t offset = std::int64_t{value} - minimum;
    if (span == 0) return AxisMiddle;  // no travel
    if (span < 0) {
        span = -span;
        offset = -offset;
    }
    offset = std::clamp<std::int64_t>(offset, 0, span);
    return static_cast<std::uint32_t>((offset * AxisMax + span / 2) / span);
}

std::uint32_t Axis(const Pad& pad, unsigned index) {
    if (!pad.axes[index]) return AxisMiddle;
    const input_absinfo* info = libevdev_get_abs_info(pad.device, RecordAxes[index]);
    return Scaled(info->value, info->minimum, info->maximum);
}

// A hat held towards one end of its range puts that axis at the end, whatever
// the stick says; at the middle of its range (at rest) it leaves the stick be.
std::uint32_t WithHat(std::uint32_t stick, const Pad& pad, unsigned code) {
    const input_absinfo* info = libevdev_get_abs_info(pad.device, code);
    if (info == nullptr) return stick;
    const std::uint32_t hat = Scaled(info->value, info->minimum, info->maximum);
    if (hat == 0) return 0;
    if (hat == AxisMax) return AxisMax;
    return stick;
}

}  // namespace

std::uint32_t joyGetNumDevs() { return static_cast<std::uint32_t>(Pads().size()); }

std::uint32_t joyGetPos(std::uint32_t id, JOYINFO* info) {
    Pad* pad = Find(id);
    if (pad == nullptr || info == nullptr) return JOYERR_PARMS;
    if (!Update(*pad)) return JOYERR_UNPLUGGED;

    JOYINFO pos{Axis(*pad, 0), Axis(*pad, 1), Axis(*pad, 2), 0};
    if (pad->hat) {
        pos.wXpos = WithHat(pos.wXpos, *pad, ABS_HAT0X);
        pos.wYpos = WithHat(pos.wYpos, *pad, ABS_HAT0Y);
    }
    const unsigned bits = std::min(pad->buttonCount, MaxButtonBits);
    for (unsigned button = 0; button < bits; ++button)
        if (libevdev_get_event_value(pad->device, EV_KEY, pad->buttons[button]) != 0) pos.wButtons |= 1u << button;
    *info = pos;
    return JOYERR_NOERROR;
}

std::uint32_t joyGetDevCapsA(std::uintptr_t id, JOYCAPSA* caps, std::uint32_t size) {
    Pad* pad = Find(id);
    if (pad == nullptr || caps == nullptr || size != sizeof(JOYCAPSA)) return JOYERR_PARMS;
    if (!Update(*pad)) return JOYERR_UNPLUGGED;

    JOYCAPSA out{};
    out.wMid = static_cast<std::uint16_t>(libevdev_get_id_vendor(pad->device));
    out.wPid = static_cast<std::uint16_t>(libevdev_get_id_product(pad->device));
    const char* name = libevdev_get_name(pad->device);
    std::size_t length = std::strlen(name);
    if (length >= sizeof out.szPname) {
        length = sizeof out.szPname - 1;
        // Cut at a character boundary: device names are UTF-8.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(out.szPname, name, length);
    out.wXmax = out.wYmax = out.wZmax = AxisMax;
    out.wNumButtons = pad->buttonCount;
    *caps = out;
    return JOYERR_NOERROR;
}
