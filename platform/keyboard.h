// SPDX-License-Identifier: MIT
// Key-state seam: the asynchronous key-state query that the input module reads.
// On Windows it is the platform's own GetAsyncKeyState; elsewhere a back end
// folder under platform/ provides it.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

// State of the key with virtual-key code `vKey` right now, whatever window has
// the focus: negative (top bit set) while the key is down. Unknown codes read as up.
std::int16_t GetAsyncKeyState(std::int32_t vKey);
#endif
