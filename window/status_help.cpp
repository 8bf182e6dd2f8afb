// SPDX-License-Identifier: MIT
#include "status_help.h"

#include <cstdio>
#include <cstdlib>

#include "platform/joystick.h"

namespace Form1 {
namespace {

// Turns the input module's messages into standard error lines and tooltip text. SayFromInput,
// installed before the window runs, keeps the first unreadable-pad line in this one shared string,
// which PadProblem and StatusTip read after InitJoystick. The string is never deleted, so it stays
// valid during static destruction.
std::string& Problem() {
    static std::string* const problem = new std::string;
    return *problem;
}

}  // namespace

void SayFromInput(JoyInput::Message kind, const char* line, void*) {
    if (kind == JoyInput::Message::KeysLost) {
        std::fputs("quorvane: lost the connection to the X server\n", stderr);
        // _Exit flushes no streams, so buffered output has to go out first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (kind == JoyInput::Message::PadUnreadable && Problem().empty()) Problem() = line;
    std::fprintf(stderr, "quorvane: %s\n", line);
}

const std::string& PadProblem() { return Problem(); }

std::string StatusTip() {
    if (JoyInput::JoyID >= 0) {
        JOYCAPSA caps{};
        const auto id = static_cast<std::uint32_t>(JoyInput::JoyID);
        std::string tip = "Controller " + std::to_string(static_cast<std::uint64_t>(id) + 1) + ": ";
        if (joyGetDevCapsA(id, &caps, sizeof caps) == JOYERR_NOERROR) {
            caps.szPname[sizeof caps.szPname - 1] = '\0';  // the record is the platform's: trust no terminator
            tip += "\"" + JoyInput::detail::Printable(caps.szPname) + "\"";
        } else {
            tip += "(no name)";
        }
        return tip + ", " + std::to_string(JoyInput::JoyNumButtons) + " buttons";
    }
    // Tested before the kept line, so this text wins when both apply.
    if (JoyInput::JoyID == -2) return "A game pad answered, but its capabilities could not be read.";
    if (!Problem().empty()) {
        // Works on a copy: PadProblem keeps returning the line as reported.
        std::string tip = Problem();
        if (tip[0] >= 'a' && tip[0] <= 'z') tip[0] = static_cast<char>(tip[0] - 'a' + 'A');
        return tip + ".";
    }
    return "No game pad found. The keyboard works: the arrows, and Z, X, C, V for buttons 1 to 4.";
}

}  // namespace Form1
