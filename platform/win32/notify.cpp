// SPDX-License-Identifier: MIT
#include "platform/notify.h"

// The platform's joystick functions never report a pad that is there but
// closed to the user, the one thing the tester notifies about; so there is
// nothing to show here, and no notification-area icon is made for it.
void NotifyDesktop(std::string_view, std::string_view) {}
