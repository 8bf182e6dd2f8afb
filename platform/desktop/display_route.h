// SPDX-License-Identifier: MIT
// Which display the window goes to, settled before Qt starts: Qt ends a program
// it cannot connect with a core dump, so every dead end is found here first and
// said in one line.
#pragma once

#include <string_view>

struct xcb_connection_t;

namespace forms::qt {

// The value given to `-option value` or `--option value` on the command line, as Qt reads them.
const char* QtArgument(int argc, char** argv, std::string_view option);

// Picks Qt's platform when the user named none: an X display that opens wins
// (the X server then sees the keys, whatever window has the focus), else a
// Wayland compositor that answers. Where the user named one (-platform or
// QT_QPA_PLATFORM), checks that one of those Qt would try is usable. False,
// after one line on standard error, when there is nowhere to show the window.
bool ChooseDisplay(int argc, char** argv);

// Qt has made its own connection: the check's X connection, held until now so
// that the server does not reset between the two, can go.
void DisplayChosen();

// The X connection the check holds until DisplayChosen, and the number of the
// screen it starts on: what Qt is about to connect to. Null where the window
// is not going to an X server.
xcb_connection_t* CheckedXConnection(int& screen);

}  // namespace forms::qt
