// SPDX-License-Identifier: MIT
// Included by every header that belongs to the back ends alone. Code above the
// seams (window/, input/) sees only platform/forms.h, joystick.h, keyboard.h
// and notify.h; the back ends' targets, their tests and tools define
// QV_BACK_END, and any other code that reaches one of these headers fails to build.
#pragma once

#ifndef QV_BACK_END
#error \
    "this header is a back end's own: code above the seams includes platform/forms.h, joystick.h, keyboard.h or notify.h"
#endif
