// SPDX-License-Identifier: MIT
// Input to lamp: a key pressed through XTEST, or an event written into a
// simulated pad, until the lamp's pixel on the screen shows it.
//
//   qv_measure latency-keys PROGRAM     key press/release through XTEST -> lamp pixel
//   qv_measure latency-pad PROGRAM      event into a simulated pad (umockdev) -> lamp pixel
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <linux/input.h>

#include <cstdio>
#include <random>
#include <thread>

#include "bench/lamp_watch.h"
#include "bench/measure.h"
#include "bench/stats.h"
#include "tests/support/tester_window.h"

namespace measure {

namespace {

using namespace std::chrono_literals;

struct Series {
    std::vector<double> press, release;
    int lost = 0;
};

void Print(const std::string& key, const Series& s) {
    std::printf("%s.press.median_ms %.3f\n", key.c_str(), bench::Median(s.press));
    std::printf("%s.press.p95_ms %.3f\n", key.c_str(), bench::Percentile(s.press, 95));
    std::printf("%s.release.median_ms %.3f\n", key.c_str(), bench::Median(s.release));
    std::printf("%s.release.p95_ms %.3f\n", key.c_str(), bench::Percentile(s.release, 95));
    std::printf("%s.samples %zu\n", key.c_str(), s.press.size());
    std::printf("%s.lost %d\n", key.c_str(), s.lost);
}

// Press and release `samples` times with a random gap of 2..12 ms before each.
Series Measure(const kit::XConnection& x, Window w, int lamp, int samples, const std::function<void(bool)>& set) {
    const kit::Point centre = kit::LampCentre(lamp);
    int rx = 0, ry = 0;
    if (!x.ToRoot(w, centre.x, centre.y, rx, ry)) Fail("the window went away");
    LampWatch watch(w, rx, ry);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gapUs(2000, 12000);
    Series s;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        const auto on = watch.TimeTo(kit::LampOn, [&] { set(true); });
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        const auto off = watch.TimeTo(kit::LampOff, [&] { set(false); });
        if (!on || !off) {
            ++s.lost;
            set(false);
            std::this_thread::sleep_for(100ms);
            continue;
        }
        s.press.push_back(*on);
        s.release.push_back(*off);
    }
    return s;
}

}  // namespace

int LatencyKeys(const Options& o) {
    const auto x = ConnectWatchingMaps();
    const auto child = StartOnCore(o.core, o.command, false);
    const Window w = StartTester(*x, *child);
    Display* d = x->Get();
    struct Key {
        const char* name;
        KeySym sym;
        int lamp;
    };
    for (const Key k : {Key{"key_right", XK_Right, 1}, Key{"key_z", XK_z, 4}}) {
        const KeyCode code = XKeysymToKeycode(d, k.sym);
        if (code == 0) Fail("no key for " + std::string(k.name));
        const Series s = Measure(*x, w, k.lamp, o.samples, [&](bool down) {
            XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
            XFlush(d);
        });
        Print(k.name, s);
    }
    child->Stop();
    return 0;
}

int LatencyPad(const Options& o) {
    const auto pads = PlugPad();
    const auto x = ConnectWatchingMaps();
    const auto child = StartOnCore(o.core, o.command, true);
    const Window w = StartTester(*x, *child);
    MoveHelperThreadsTo(o.core);
    auto send = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        if (!pads->Send(kit::Pad8, {{type, code, value}})) Fail("cannot write to the pad");
    };
    Print("pad_button1", Measure(*x, w, 4, o.samples, [&](bool down) { send(EV_KEY, BTN_SOUTH, down ? 1 : 0); }));
    Print("pad_stick_right",
          Measure(*x, w, 1, o.samples, [&](bool down) { send(EV_ABS, ABS_X, down ? 255 : 128); }));
    child->Stop();
    return 0;
}

}  // namespace measure
