// SPDX-License-Identifier: MIT
// Which display the window goes to, settled before Qt starts: Qt ends a program
// it cannot connect with a core dump, so every dead end is found here first and
// said in one line.
#pragma once

namespace forms::qt {

// Picks Qt's platform when the user named none: an X display that opens wins
// (the X server then sees the keys, whatever window has the focus), else a
// Wayland compositor that answers. Where the user named one (-platform or
// QT_QPA_PLATFORM), checks that one of those Qt would try is usable. False,
// after one line on standard error, when there is nowhere to show the window.
bool ChooseDisplay(int argc, char** argv);

// Qt has made its own connection: the check's X connection, held until now so
// that the server does not reset between the two, can go.
void DisplayChosen();

}  // namespace forms::qt
