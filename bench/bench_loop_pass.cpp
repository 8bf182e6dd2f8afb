// SPDX-License-Identifier: MIT
// One pass of the tester's display loop on the real back ends (evdev, X11 key
// state, Qt on an X server), through the same calls the loop makes: PollInput,
// the eight lamp colour reads (and a write where a colour changes), DoEvents.
// The loop itself never returns, so the pass is rebuilt here from its calls;
// the window is the real one, built from its description. Needs an X server
// (scripts/bench runs it on its private Xvfb).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "input/joy_input.h"
#include "platform/forms.h"
#include "platform/qt/forms_qt.h"
#include "window/form1.h"

namespace {

constexpr std::int32_t OnColor = 255;
constexpr std::int32_t OffColor = 128;

std::array<forms::Control*, 8> Lamps() {
    std::array<forms::Control*, 8> lamps{};
    for (std::int16_t i = 0; i < 8; ++i) lamps[static_cast<std::size_t>(i)] = &forms::Get("Shape1", i);
    return lamps;
}

// The loop's pass; `forced` lights lamp 0 whatever the input says.
void Pass(const std::array<forms::Control*, 8>& lamps, bool forced) {
    std::array<std::int32_t, 8> colour{};
    colour.fill(OffColor);
    JoyInput::PollInput();
    if (JoyInput::JoyX == -1) colour[3] = OnColor;
    if (JoyInput::JoyX == 1) colour[1] = OnColor;
    if (JoyInput::JoyY == -1 || forced) colour[0] = OnColor;
    if (JoyInput::JoyY == 1) colour[2] = OnColor;
    for (std::size_t b = 0; b < 4; ++b)
        if (JoyInput::JoyButtons & (1u << b)) colour[4 + b] = OnColor;
    for (std::size_t i = 0; i < lamps.size(); ++i)
        if (forms::BackColor(*lamps[i]) != colour[i]) forms::SetBackColor(*lamps[i], colour[i]);
    forms::DoEvents();
}

// Steady input: nothing changes, nothing is repainted.
void BM_LoopPass(benchmark::State& state) {
    const auto lamps = Lamps();
    for (auto _ : state) Pass(lamps, false);
}
BENCHMARK(BM_LoopPass);

// A lamp changes every pass: one lamp's repaint and its trip to the server.
void BM_LoopPassLampChange(benchmark::State& state) {
    const auto lamps = Lamps();
    bool lit = false;
    for (auto _ : state) {
        lit = !lit;
        Pass(lamps, lit);
    }
    Pass(lamps, false);
}
BENCHMARK(BM_LoopPassLampChange);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The real window, loaded (Form_Load finds the joystick and writes the
    // texts) and shown, without its never-ending Activate.
    forms::Handlers handlers = Form1::Handlers();
    handlers.activate = nullptr;
    if (!forms::Load(Form1::Description(), handlers, argc, argv)) return 1;
    forms::qt::ShowWindow();
    for (int i = 0; i < 200; ++i) forms::DoEvents();  // mapped and first painted
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);  // as the program ends: no teardown of the run time
}
