// SPDX-License-Identifier: MIT
// Joystick seam on SDL2: the joysticks SDL sees when the first call comes in get
// ids 0.. in SDL's order, are opened once and stay open for the run. Positions are
// reported the way the Windows platform reports every device: 0..65535 per axis.
// joyGetPos runs in a display loop without pause: it allocates and logs nothing.
#include "platform/joystick.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t AxisMax = 65535;
constexpr std::uint32_t AxisCentre = 32768;  // SDL's 0, and what an axis the device lacks reads
constexpr int MaxButtonBits = 32;

struct Pad {
    SDL_Joystick* joystick;
    // SDL fixes these when the joystick is opened; kept here so a reading asks
    // SDL for nothing it would answer with an error.
    int axes;
    int buttons;
    int hats;
};

std::vector<Pad> Discover() {
    // SDL would otherwise turn SIGINT/SIGTERM into an event nobody here reads.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    // A tilt sensor is not a joystick.
    SDL_SetHintWithPriority(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0", SDL_HINT_OVERRIDE);

    std::vector<Pad> pads;
    if (SDL_Init(SDL_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "Joysticks unavailable: SDL could not start (%s).\n", SDL_GetError());
        return pads;
    }
    // Readings are polled; nobody drains SDL's event queue, so keep it empty.
    SDL_JoystickEventState(SDL_IGNORE);

    const int found = SDL_NumJoysticks();
    for (int index = 0; index < found; ++index) {
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (joystick == nullptr) continue;
        const Pad pad{joystick, SDL_JoystickNumAxes(joystick), SDL_JoystickNumButtons(joystick),
                      SDL_JoystickNumHats(joystick)};
        // Nothing to read (a sensor or other non-pad that got past SDL's checks):
        // as "the first joystick that answers" it would hide the real pad.
        if (pad.axes <= 0 && pad.buttons <= 0 && pad.hats <= 0) {
            SDL_JoystickClose(joystick);
            continue;
        }
        pads.push_back(pad);
    }
    return pads;
}

// Discovery runs once, on the first call of any seam function; later-plugged
// devices get no id, so ids stay stable for the run.
const std::vector<Pad>& Pads() {
    static const std::vector<Pad> pads = Discover();
    return pads;
}

const Pad* Find(std::uintptr_t id) {
    const std::vector<Pad>& pads = Pads();
    return id < pads.size() ? &pads[id] : nullptr;
}

// Reads the devices (no SDL event pump or video needed) and says whether `pad` is still there.
bool StillAttached(const Pad& pad) {
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(pad.joystick) == SDL_TRUE;
}

std::uint32_t Axis(const Pad& pad, int axis) {
    if (axis >= pad.axes) return AxisCentre;
    return static_cast<std::uint32_t>(SDL_JoystickGetAxis(pad.joystick, axis) + 32768);
}

// A hat held towards exactly one end puts that axis at the end, whatever the stick says.
std::uint32_t WithHat(std::uint32_t stick, bool towardsLow, bool towardsHigh) {
    if (towardsLow == towardsHigh) return stick;
    return towardsLow ? 0 : AxisMax;
}

}  // namespace

std::uint32_t joyGetNumDevs() { return static_cast<std::uint32_t>(Pads().size()); }

std::uint32_t joyGetPos(std::uint32_t id, JOYINFO* info) {
    const Pad* pad = Find(id);
    if (pad == nullptr || info == nullptr) return JOYERR_PARMS;
    if (!StillAttached(*pad)) return JOYERR_UNPLUGGED;

    JOYINFO pos{Axis(*pad, 0), Axis(*pad, 1), Axis(*pad, 2), 0};
    if (pad->hats > 0) {
        const Uint8 hat = SDL_JoystickGetHat(pad->joystick, 0);
        pos.wXpos = WithHat(pos.wXpos, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
        pos.wYpos = WithHat(pos.wYpos, hat & SDL_HAT_UP, hat & SDL_HAT_DOWN);
    }
    const int bits = pad->buttons < MaxButtonBits ? pad->buttons : MaxButtonBits;
    for (int button = 0; button < bits; ++button) {
        if (SDL_JoystickGetButton(pad->joystick, button)) pos.wButtons |= 1u << button;
    }
    *info = pos;
    return JOYERR_NOERROR;
}

std::uint32_t joyGetDevCapsA(std::uintptr_t id, JOYCAPSA* caps, std::uint32_t size) {
    const Pad* pad = Find(id);
    if (pad == nullptr || caps == nullptr || size != sizeof(JOYCAPSA)) return JOYERR_PARMS;
    if (!StillAttached(*pad)) return JOYERR_UNPLUGGED;

    JOYCAPSA out{};
    out.wMid = SDL_JoystickGetVendor(pad->joystick);
    out.wPid = SDL_JoystickGetProduct(pad->joystick);
    if (const char* name = SDL_JoystickName(pad->joystick)) {
        std::size_t length = std::strlen(name);
        if (length >= sizeof out.szPname) {
            length = sizeof out.szPname - 1;
            // Cut at a character boundary: SDL names are UTF-8.
            while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
        }
        std::memcpy(out.szPname, name, length);
    }
    out.wXmax = out.wYmax = out.wZmax = AxisMax;
    out.wNumButtons = static_cast<std::uint32_t>(pad->buttons);
    *caps = out;
    return JOYERR_NOERROR;
}
