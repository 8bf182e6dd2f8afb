// SPDX-License-Identifier: MIT
// Joystick seam: the multimedia joystick interface that the input module reads.
// On Windows these are the platform's own functions and records; elsewhere a
// back end folder under platform/ provides them with the same names and layout.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include <cstddef>
#include <cstdint>

// Results: 0 is success, anything greater is an error.
inline constexpr std::uint32_t JOYERR_NOERROR = 0;
inline constexpr std::uint32_t JOYERR_PARMS = 165;      // no such id, or a bad record
inline constexpr std::uint32_t JOYERR_UNPLUGGED = 167;  // the joystick has gone away

// Position record: 16 bytes, four unsigned 32-bit fields.
struct JOYINFO {
    std::uint32_t wXpos;
    std::uint32_t wYpos;
    std::uint32_t wZpos;
    std::uint32_t wButtons;
};

// Capability record: 404 bytes. Only the fields a back end fills are named;
// the rest is kept as opaque bytes so that the size and offsets hold.
struct JOYCAPSA {
    std::uint16_t wMid;  // maker id (USB vendor)
    std::uint16_t wPid;  // product id (USB product)
    char szPname[32];    // device name, NUL-terminated
    std::uint32_t wXmin;
    std::uint32_t wXmax;
    std::uint32_t wYmin;
    std::uint32_t wYmax;
    std::uint32_t wZmin;
    std::uint32_t wZmax;
    std::uint32_t wNumButtons;
    std::uint8_t reserved[404 - 64];
};

// Number of joystick ids to try: 0 .. count-1.
std::uint32_t joyGetNumDevs();
// Current position and buttons of joystick `id`; leaves `info` untouched on failure.
std::uint32_t joyGetPos(std::uint32_t id, JOYINFO* info);
// Axis ranges and button count of joystick `id`; `size` must be sizeof(JOYCAPSA).
std::uint32_t joyGetDevCapsA(std::uintptr_t id, JOYCAPSA* caps, std::uint32_t size);
#endif

// The input module reads these fields at these offsets; keep every back end honest.
static_assert(sizeof(JOYINFO) == 16);
static_assert(offsetof(JOYINFO, wXpos) == 0 && offsetof(JOYINFO, wYpos) == 4 && offsetof(JOYINFO, wZpos) == 8 &&
              offsetof(JOYINFO, wButtons) == 12);
static_assert(sizeof(JOYCAPSA) == 404);
static_assert(offsetof(JOYCAPSA, wXmin) == 36 && offsetof(JOYCAPSA, wXmax) == 40 && offsetof(JOYCAPSA, wYmin) == 44 &&
              offsetof(JOYCAPSA, wYmax) == 48 && offsetof(JOYCAPSA, wNumButtons) == 60);
