// SPDX-License-Identifier: MIT
// The module's lines: where they go, and what of an outside text may go into them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/joy_input.h"

namespace {

using JoyInput::detail::Printable;

TEST(Printable, EscapesWhatCouldWorkATerminalAndKeepsTheRest) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Wireless Gamepad", "Wireless Gamepad"},
        {"パッド 2", "パッド 2"},                               // UTF-8 as it is
        {"a\x1b]0;owned\x07z", "a\\x1b]0;owned\\x07z"},         // a title escape, BEL
        {"\x1b[2J\r\n\t\x7f", "\\x1b[2J\\x0d\\x0a\\x09\\x7f"},  // clear screen, line ends, DEL
        {std::string("a\0b", 3), "a\\x00b"},                    // a NUL inside
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},                             // C1 CSI, as UTF-8
        {"\xff\xfe ok", "\\xff\\xfe ok"},              // bytes that are no UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xe3\x83", "\\xe3\\x83"},                    // cut inside a character
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},      // a four-byte character
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

TEST(Printable, CutsLongTextsByCharacters) {
    EXPECT_EQ(Printable(std::string(80, 'x')), std::string(80, 'x'));
    EXPECT_EQ(Printable(std::string(433, 'x')), std::string(80, 'x') + "…");
    std::string kana;
    for (int i = 0; i < 10; ++i) kana += "パ";
    EXPECT_EQ(Printable(kana, 4), "パパパパ…");  // never inside a character
    EXPECT_EQ(Printable("\x1b\x1b\x1b", 2), "\\x1b\\x1b…");
}

// Lines go to standard error after the host program's own name, never the
// tester's; a host's handler takes them instead, and null gives them back.
TEST(MessageHandler, DefaultNamesTheHostAndAHandlerTakesOver) {
    testing::internal::CaptureStderr();
    JoyInput::detail::Say(JoyInput::Message::Notice, "first");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) + ": first\n");
    EXPECT_NE(std::string(program_invocation_short_name), "quorvane");

    std::vector<std::string> got;
    JoyInput::SetMessageHandler(
        [](JoyInput::Message kind, const char* line, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(static_cast<int>(kind)) + line);
        },
        &got);
    testing::internal::CaptureStderr();
    JoyInput::detail::Say(JoyInput::Message::PadUnreadable, "second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(got, std::vector<std::string>{"2second"});

    JoyInput::SetMessageHandler(nullptr);
    testing::internal::CaptureStderr();
    JoyInput::detail::Say(JoyInput::Message::Notice, "third");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) + ": third\n");
}

}  // namespace
