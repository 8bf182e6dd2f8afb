// SPDX-License-Identifier: MIT
#pragma once

#include "platform/back_end.h"  // below the seams only

namespace forms::qt {

// Where Qt's window is not on an X server, the X server never sees the keys
// typed into it: from then on the window's own key events feed the key-state
// query (platform/x11/window_keys.h). On X it does nothing.
void FeedKeysFromWindowUnlessOnX();

}  // namespace forms::qt
