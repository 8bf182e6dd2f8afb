// SPDX-License-Identifier: MIT
// Cost of one JoyInput::PollInput() on the real back ends with no joystick, beside
// what it is made of: one key-state query, and the X round trip that a query
// would cost if it asked the server each time. Needs an X server (scripts/bench-poll).

#include <benchmark/benchmark.h>
#include <X11/Xlib.h>

#include <array>

#include "input/joy_input.h"
#include "platform/keyboard.h"

namespace {

void BM_PollInput(benchmark::State& state) {
    JoyInput::ButtonKeys = {'Z', 'X', 'C', 'V'};
    JoyInput::InitJoystick(16384);
    GetAsyncKeyState(37);  // opens the key-state connection outside the timing
    state.counters["JoyID"] = JoyInput::JoyID;
    for (auto _ : state) {
        JoyInput::PollInput();
        benchmark::DoNotOptimize(JoyInput::JoyX);
        benchmark::DoNotOptimize(JoyInput::JoyY);
        benchmark::DoNotOptimize(JoyInput::JoyButtons);
    }
}
BENCHMARK(BM_PollInput);

void BM_GetAsyncKeyState(benchmark::State& state) {
    GetAsyncKeyState(37);  // opens the connection outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(GetAsyncKeyState(37));
}
BENCHMARK(BM_GetAsyncKeyState);

// What each of PollInput's eight key queries would cost if it asked the server.
void BM_XQueryKeymapRoundTrip(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X server on DISPLAY");
        return;
    }
    std::array<char, 32> keys{};
    for (auto _ : state) {
        XQueryKeymap(display, keys.data());
        benchmark::DoNotOptimize(keys);
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_XQueryKeymapRoundTrip);

}  // namespace

BENCHMARK_MAIN();
