// SPDX-License-Identifier: MIT
// Desktop notification seam: one message for a user who may never see the
// program's standard error. The window back end fulfils it.
#pragma once

#include <string_view>

// Shows `summary` and `body` (UTF-8) as a notification of the desktop session,
// where it has a notification service; without one nothing is shown. Never
// waits for an answer.
void NotifyDesktop(std::string_view summary, std::string_view body);
