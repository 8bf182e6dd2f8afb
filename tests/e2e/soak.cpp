// SPDX-License-Identifier: MIT
// The soak: the real program fed a simulated pad's events and XTEST key presses
// without pause for QV_SOAK_SECONDS (scripts/soak), its resident memory and
// open descriptors sampled all along. It fails when either grows once the
// program has settled, when the program ends, or when it stops answering.
// Not part of ctest: it takes minutes.

// gtest before Xlib: Xlib's macros None and Bool break gtest's headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on
#include <linux/input.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/simulated_pads.h"
#include "tests/support/tester_window.h"
#include "tests/support/x_connection.h"
#include "tests/support/xtest_input.h"

namespace {

using namespace kit;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Sample {
    double seconds;
    long rssKiB;
    long descriptors;
};

long RssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

long Descriptors(pid_t pid) {
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return error ? -1 : count;
}

long Median(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

TEST(Soak, PadEventsAndKeysLeaveMemoryAndDescriptorsFlat) {
    const char* setting = std::getenv("QV_SOAK_SECONDS");
    const int seconds = setting != nullptr ? std::atoi(setting) : 60;
    ASSERT_GE(seconds, 10) << "QV_SOAK_SECONDS: at least 10";

    XConnection x;
    ASSERT_TRUE(x) << "no X server on $DISPLAY: run this under scripts/with-xvfb";
    SimulatedPads pads;
    ASSERT_EQ(pads.Plug(Pad8), "");
    Program program(QUORVANE_PROGRAM, Environment{.unset = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}});
    ASSERT_TRUE(program.Started());
    Window window = None;
    WaitUntil([&] {
        window = x.FindWindowOf(program.Pid());
        return window != None || !program.Running();
    });
    ASSERT_NE(window, None) << program.Stderr();
    ASSERT_TRUE(WaitForLamps(x, window, 0));

    // The stick round its eight directions and back, buttons on and off.
    const std::array<std::array<int, 3>, 9> moves = {{
        {128, 0, 1},
        {255, 0, 0},
        {255, 128, 1},
        {255, 255, 0},
        {128, 255, 1},
        {0, 255, 0},
        {0, 128, 1},
        {0, 0, 0},
        {128, 128, 0},
    }};
    const std::array<KeySym, 8> keyCycle = {XK_Up, XK_Right, XK_Down, XK_Left, XK_z, XK_x, XK_c, XK_v};
    HeldKeys keys(x);

    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const auto every = std::chrono::milliseconds(std::max(250, seconds * 1000 / 120));  // about 120 samples
    auto nextSample = start;
    long frames = 0, presses = 0;
    while (Clock::now() < end) {
        ASSERT_TRUE(program.Running()) << "the program ended\n" << program.Stderr();
        const auto& m = moves[static_cast<std::size_t>(frames % static_cast<long>(moves.size()))];
        ASSERT_TRUE(pads.Send(Pad8, {{EV_ABS, ABS_X, m[0]}, {EV_ABS, ABS_Y, m[1]}, {EV_KEY, BTN_SOUTH, m[2]}}));
        ++frames;
        if (frames % 20 == 0) {  // a key pressed and let go every 20 frames
            const KeySym key = keyCycle[static_cast<std::size_t>(presses++ % static_cast<long>(keyCycle.size()))];
            keys.Press(key);
            keys.Release(key);
        }
        if (Clock::now() >= nextSample) {
            samples.push_back({std::chrono::duration<double>(Clock::now() - start).count(), RssKiB(program.Pid()),
                               Descriptors(program.Pid())});
            nextSample += every;
        }
        std::this_thread::sleep_for(1ms);
    }

    std::printf("%10s %10s %12s\n", "seconds", "RSS KiB", "descriptors");
    for (const Sample& s : samples) std::printf("%10.1f %10ld %12ld\n", s.seconds, s.rssKiB, s.descriptors);
    std::printf("%ld pad frames, %ld key presses\n", frames, presses);

    // The first fifth is start-up settling (caches, first paints); compare the
    // second fifth with the last.
    const std::size_t fifth = samples.size() / 5;
    ASSERT_GE(fifth, 2u);
    std::vector<long> early, late, descriptors;
    for (std::size_t i = fifth; i < 2 * fifth; ++i) early.push_back(samples[i].rssKiB);
    for (std::size_t i = samples.size() - fifth; i < samples.size(); ++i) late.push_back(samples[i].rssKiB);
    for (std::size_t i = fifth; i < samples.size(); ++i) descriptors.push_back(samples[i].descriptors);
    const long grown = Median(late) - Median(early);
    const double minutes = (samples[samples.size() - fifth / 2].seconds - samples[fifth + fifth / 2].seconds) / 60;
    // Memory comes in pages and allocators keep slack: a few pages either way
    // are noise. A leak shows as steady growth, which scripts/soak's ten
    // minutes turn into megabytes.
    EXPECT_FALSE(grown > 64 && grown / minutes > 100)
        << "resident memory grew by " << grown << " KiB in " << minutes << " min";
    EXPECT_EQ(*std::min_element(descriptors.begin(), descriptors.end()),
              *std::max_element(descriptors.begin(), descriptors.end()))
        << "open descriptors changed after start-up";

    // Still answering: a key lights its lamp, and a close request ends it cleanly.
    keys.ReleaseAll();
    ASSERT_TRUE(pads.Send(Pad8, {{EV_ABS, ABS_X, 128}, {EV_ABS, ABS_Y, 128}, {EV_KEY, BTN_SOUTH, 0}}));
    keys.Press(XK_Up);
    EXPECT_TRUE(WaitForLamps(x, window, Lamp(0)));
    keys.ReleaseAll();
    x.RequestClose(window);
    const auto status = program.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

}  // namespace
