// SPDX-License-Identifier: MIT
// The input module driven by arbitrary scripts of a scripted platform: joysticks
// that answer or not, any capabilities, any edge zone, any key map, keys held
// in any mix, and the calls in any order (polling before discovery too). After
// every call the module's state and its platform queries are compared with the
// rules written out again below, independently of joy_input.cpp.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "input/joy_input.h"
#include "tests/fake/fake_platform.h"

namespace {

using Log = std::vector<std::string>;

[[noreturn]] void Fail(const char* what, long long got, long long expected) {
    std::fprintf(stderr, "poll_fuzz: %s is %lld, the rules give %lld\n", what, got, expected);
    std::abort();
}

void Expect(const char* what, long long got, long long expected) {
    if (got != expected) Fail(what, got, expected);
}

void ExpectLog(const Log& expected) {
    const Log& got = fake::Get().log;
    if (got == expected) return;
    std::fprintf(stderr, "poll_fuzz: platform queries differ\n  made:     ");
    for (const auto& q : got) std::fprintf(stderr, "[%s] ", q.c_str());
    std::fprintf(stderr, "\n  expected: ");
    for (const auto& q : expected) std::fprintf(stderr, "[%s] ", q.c_str());
    std::fprintf(stderr, "\n");
    std::abort();
}

// What the rules say the module holds; all zero at program start.
struct Model {
    std::int32_t id = 0, buttons = 0, xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
};

std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::int32_t Wrapped(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF)); }

// The scripted result of a position query of `id`: unlisted ids answer 165.
std::uint32_t PosResult(std::uint32_t id) {
    const auto& results = fake::Get().posResult;
    const auto it = results.find(id);
    return it == results.end() ? 165u : it->second;
}

// Discovery: the first id whose position query returns 0 (as a signed
// result), then its capabilities; a positive capability result is -2.
void InitRules(Model& m, std::int32_t edge) {
    const fake::Platform& p = fake::Get();
    Log log{"numdevs"};
    m.id = -1;
    for (std::uint32_t id = 0; id < p.numDevs; ++id) {
        log.push_back("pos " + std::to_string(id));
        if (PosResult(id) == 0) {
            m.id = Signed(id);
            break;
        }
    }
    if (m.id >= 0) {
        log.push_back("caps " + std::to_string(m.id) + " 404");
        if (Signed(p.capsResult) > 0) {
            m.id = -2;
        } else {
            // The scripted platform fills the record only on success; otherwise it stays zero.
            const JOYCAPSA caps = p.capsResult == 0 ? p.caps : JOYCAPSA{};
            m.xLow = Wrapped(std::int64_t{Signed(caps.wXmin)} + edge);
            m.xHigh = Wrapped(std::int64_t{Signed(caps.wXmax)} - edge);
            m.yLow = Wrapped(std::int64_t{Signed(caps.wYmin)} + edge);
            m.yHigh = Wrapped(std::int64_t{Signed(caps.wYmax)} - edge);
            m.buttons = Signed(caps.wNumButtons);
        }
    }
    ExpectLog(log);
}

int Axis(std::int32_t position, std::int32_t low, std::int32_t high) {
    if (position < low && position > high) return 0;  // the two cancel
    if (position < low) return -1;
    if (position > high) return 1;
    return 0;
}

// One poll: the joystick step (a position query only for an id of 0 or more;
// a query that fails reads as centred with no buttons), then the arrows and the
// button keys, each overriding only when its keys do not cancel or are held.
void PollRules(const Model& m) {
    const fake::Platform& p = fake::Get();
    const auto down = [&](std::int32_t code) { return p.keysDown.count(code) != 0; };
    Log log;
    int x = 0, y = 0;
    std::uint32_t buttons = 0;
    if (m.id >= 0) {
        log.push_back("pos " + std::to_string(m.id));
        if (PosResult(static_cast<std::uint32_t>(m.id)) == 0) {
            x = Axis(Signed(p.position.wXpos), m.xLow, m.xHigh);
            y = Axis(Signed(p.position.wYpos), m.yLow, m.yHigh);
            buttons = p.position.wButtons;
        }
    }
    for (int code : {37, 39, 38, 40}) log.push_back("key " + std::to_string(code));
    if (down(37) != down(39)) x = down(39) ? 1 : -1;
    if (down(38) != down(40)) y = down(40) ? 1 : -1;
    std::uint32_t keys = 0;
    for (int cell = 0; cell < 4; ++cell) {
        const std::int32_t code = JoyInput::ButtonKeys[static_cast<std::size_t>(cell)];
        log.push_back("key " + std::to_string(code));
        if (down(code)) keys |= 1u << cell;
    }
    if (keys != 0) buttons = keys;

    ExpectLog(log);
    Expect("JoyX", JoyInput::JoyX, x);
    Expect("JoyY", JoyInput::JoyY, y);
    Expect("JoyButtons", JoyInput::JoyButtons, buttons);
}

void ExpectState(const Model& m) {
    Expect("JoyID", JoyInput::JoyID, m.id);
    Expect("JoyNumButtons", JoyInput::JoyNumButtons, m.buttons);
    Expect("JoyXLow", JoyInput::JoyXLow, m.xLow);
    Expect("JoyXHigh", JoyInput::JoyXHigh, m.xHigh);
    Expect("JoyYLow", JoyInput::JoyYLow, m.yLow);
    Expect("JoyYHigh", JoyInput::JoyYHigh, m.yHigh);
}

// Key codes worth mixing: the arrows, the usual button keys, 0, extremes.
std::int32_t Code(FuzzedDataProvider& in) {
    static constexpr std::int32_t pool[] = {37, 38, 39, 40, 90, 88, 67, 86, 0, -1, INT32_MIN, INT32_MAX};
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::int32_t>();
    return pool[in.ConsumeIntegralInRange<std::size_t>(0, std::size(pool) - 1)];
}

// Axis values and results near the interesting edges, or anything.
std::uint32_t Value(FuzzedDataProvider& in) {
    static constexpr std::uint32_t pool[] = {0,     1,     127,   128,        255,        16384,     32767,
                                             32768, 49151, 65535, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::uint32_t>();
    return pool[in.ConsumeIntegralInRange<std::size_t>(0, std::size(pool) - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Program start: the module's state all zero, no joystick, no keys.
    fake::Reset();
    JoyInput::ButtonKeys = {};
    JoyInput::JoyX = JoyInput::JoyY = 0;
    JoyInput::JoyButtons = 0;
    JoyInput::JoyID = JoyInput::JoyNumButtons = 0;
    JoyInput::JoyXHigh = JoyInput::JoyXLow = JoyInput::JoyYHigh = JoyInput::JoyYLow = 0;
    Model model;

    while (in.remaining_bytes() > 0) {
        fake::Platform& p = fake::Get();
        switch (in.ConsumeIntegralInRange(0, 6)) {
            case 0: {  // joysticks: how many ids, and which answer with what
                p.numDevs = in.ConsumeIntegralInRange<std::uint32_t>(0, 20);
                p.posResult.clear();
                for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
                    p.posResult[in.ConsumeIntegralInRange<std::uint32_t>(0, 24)] = in.ConsumeBool() ? 0 : Value(in);
                break;
            }
            case 1: {  // capabilities
                p.capsResult = in.ConsumeBool() ? 0 : Value(in);
                p.caps.wXmin = Value(in);
                p.caps.wXmax = Value(in);
                p.caps.wYmin = Value(in);
                p.caps.wYmax = Value(in);
                p.caps.wNumButtons = Value(in);
                break;
            }
            case 2: p.position = {Value(in), Value(in), Value(in), Value(in)}; break;
            case 3: {  // the key map, and which keys are held
                if (in.ConsumeBool())
                    for (auto& cell : JoyInput::ButtonKeys) cell = Code(in);
                p.keysDown.clear();
                for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) p.keysDown.insert(Code(in));
                break;
            }
            case 4: {
                const auto edge = static_cast<std::int32_t>(Value(in));
                p.log.clear();
                JoyInput::InitJoystick(edge);
                InitRules(model, edge);
                ExpectState(model);
                break;
            }
            default: {
                p.log.clear();
                JoyInput::PollInput();
                PollRules(model);
                ExpectState(model);  // polling changes nothing but its three results
                break;
            }
        }
    }
    return 0;
}
