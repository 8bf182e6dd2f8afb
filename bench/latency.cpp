// SPDX-License-Identifier: MIT
// Input to lamp: a key pressed through XTEST, or an event written into a
// simulated pad, until the lamp's pixel on the screen shows it.
//
//   qv_measure latency-keys PROGRAM     key press/release through XTEST -> lamp pixel
//   qv_measure latency-pad PROGRAM      event into a simulated pad (umockdev) -> lamp pixel
// With --floor RAW, the raw Xlib lamp program is measured the same way in the
// same run, taking turns with PROGRAM; its figures come as "floor.NAME".
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <linux/input.h>

#include <cstdio>
#include <map>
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
    bench::PrintFigure(key + ".press.median_ms", bench::Median(s.press), 3);
    bench::PrintFigure(key + ".press.p95_ms", bench::Percentile(s.press, 95), 3);
    bench::PrintFigure(key + ".release.median_ms", bench::Median(s.release), 3);
    bench::PrintFigure(key + ".release.p95_ms", bench::Percentile(s.release, 95), 3);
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

void Append(Series& to, const Series& more) {
    to.press.insert(to.press.end(), more.press.begin(), more.press.end());
    to.release.insert(to.release.end(), more.release.begin(), more.release.end());
    to.lost += more.lost;
}

// The program and the floor (the raw Xlib lamps) take turns, a share of the
// samples each turn, so that a machine busy for a while weighs on both alike.
// `measureOne` measures one started program and adds to its series by name.
using Serieses = std::map<std::string, Series>;
void TakeTurns(const Options& o, bool withPad, const std::function<void(const Window, Serieses&, int)>& measureOne) {
    const auto x = ConnectWatchingMaps();
    std::vector<std::vector<std::string>> commands = {o.command};
    if (!o.floor.empty()) {
        commands.push_back({o.floor});
        if (withPad) commands.back().push_back("--pad");
    }
    const int turns = o.floor.empty() ? 1 : 3;
    std::vector<Serieses> results(commands.size());
    for (int turn = 0; turn < turns; ++turn)
        for (std::size_t k = 0; k < commands.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(turn)) % commands.size();
            const auto child = StartOnCore(o.core, commands[which], withPad);
            const Window w = StartTester(*x, *child);
            if (withPad) MoveHelperThreadsTo(o.core);
            const int share = o.samples / turns + (turn < o.samples % turns ? 1 : 0);
            measureOne(w, results[which], share);
            child->Stop();
        }
    for (std::size_t k = 0; k < commands.size(); ++k)
        for (const auto& [name, series] : results[k]) Print((k == 0 ? "" : "floor.") + name, series);
}

}  // namespace

int LatencyKeys(const Options& o) {
    struct Key {
        const char* name;
        KeySym sym;
        int lamp;
    };
    TakeTurns(o, false, [&](Window w, Serieses& out, int samples) {
        const kit::XConnection x;
        Display* d = x.Get();
        for (const Key k : {Key{"key_right", XK_Right, 1}, Key{"key_z", XK_z, 4}}) {
            const KeyCode code = XKeysymToKeycode(d, k.sym);
            if (code == 0) Fail("no key for " + std::string(k.name));
            Append(out[k.name], Measure(x, w, k.lamp, samples, [&](bool down) {
                       XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
                       XFlush(d);
                   }));
        }
    });
    return 0;
}

int LatencyPad(const Options& o) {
    const auto pads = PlugPad();
    auto send = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        if (!pads->Send(kit::Pad8, {{type, code, value}})) Fail("cannot write to the pad");
    };
    TakeTurns(o, true, [&](Window w, Serieses& out, int samples) {
        const kit::XConnection x;
        Append(out["pad_button1"],
               Measure(x, w, 4, samples, [&](bool down) { send(EV_KEY, BTN_SOUTH, down ? 1 : 0); }));
        Append(out["pad_stick_right"],
               Measure(x, w, 1, samples, [&](bool down) { send(EV_ABS, ABS_X, down ? 255 : 128); }));
    });
    return 0;
}

}  // namespace measure
