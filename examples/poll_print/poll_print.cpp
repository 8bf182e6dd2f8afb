// SPDX-License-Identifier: MIT
// poll_print: JoyInput in a terminal. Finds the first joystick that answers,
// says which, then polls the joystick and the keyboard (arrows, Z X C V) every
// 10 ms and prints the direction and the buttons whenever they change.
//
//   poll_print [SECONDS]     stops after SECONDS (a decimal), or on Ctrl+C
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "input/joy_input.h"
#include "platform/joystick.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) { stopRequested = 1; }

// JoyInput's own lines (a pad it cannot read, the X server gone), in with the
// rest of the output. Without a handler they go to standard error after the
// program's name.
void Note(JoyInput::Message, const char* line, void*) {
    std::printf("note: %s\n", line);
    std::fflush(stdout);
}

const char* Direction(int x, int y) {
    static const char* const names[3][3] = {
        {"up-left", "up", "up-right"},
        {"left", "centre", "right"},
        {"down-left", "down", "down-right"},
    };
    return names[y + 1][x + 1];
}

std::string Buttons(std::uint32_t bits) {
    std::string out;
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i)) out += (out.empty() ? "" : " ") + std::to_string(i + 1);
    return out.empty() ? "none" : out;
}

void PrintController() {
    if (JoyInput::JoyID == -1) {
        std::printf("no joystick found: reading the keyboard only\n");
    } else if (JoyInput::JoyID == -2) {
        std::printf("a joystick answered, but its capabilities could not be read: reading the keyboard only\n");
    } else {
        JOYCAPSA caps{};
        const bool named =
            joyGetDevCapsA(static_cast<std::uintptr_t>(JoyInput::JoyID), &caps, sizeof caps) == JOYERR_NOERROR;
        std::printf("joystick %d: %s, %d buttons\n", JoyInput::JoyID, named ? caps.szPname : "(unnamed)",
                    JoyInput::JoyNumButtons);
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0;  // 0: until Ctrl+C
    bool usable = argc <= 2;
    if (argc == 2) {
        char* end = nullptr;
        seconds = std::strtod(argv[1], &end);
        usable = end != argv[1] && *end == '\0' && std::isfinite(seconds) && seconds > 0;
    }
    if (!usable) {
        std::fprintf(stderr, "usage: poll_print [SECONDS]   (SECONDS > 0; without it, until Ctrl+C)\n");
        return 2;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    JoyInput::SetMessageHandler(Note);

    // The keys that stand for buttons 1 to 4 (virtual-key codes of Z X C V).
    JoyInput::ButtonKeys = {'Z', 'X', 'C', 'V'};
    JoyInput::InitJoystick(16384);
    PrintController();
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    bool first = true;
    int lastX = 0, lastY = 0;
    std::uint32_t lastButtons = 0;
    while (!stopRequested && (seconds == 0 || Clock::now() < deadline)) {
        JoyInput::PollInput();
        if (first || JoyInput::JoyX != lastX || JoyInput::JoyY != lastY || JoyInput::JoyButtons != lastButtons) {
            first = false;
            lastX = JoyInput::JoyX;
            lastY = JoyInput::JoyY;
            lastButtons = JoyInput::JoyButtons;
            std::printf("direction: %-10s buttons: %s\n", Direction(lastX, lastY), Buttons(lastButtons).c_str());
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("stopped\n");
    return 0;
}
