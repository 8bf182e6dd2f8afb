// SPDX-License-Identifier: MIT
#include "xtest_input.h"

#include <X11/extensions/XTest.h>

#include <algorithm>

namespace kit {

// Sends synthetic key presses and clicks through XTest, syncing so that the server has processed
// them on return. HeldKeys remembers the keycodes it pressed, and its destruction releases those
// still down, so the connection must still be open then.
HeldKeys::~HeldKeys() { ReleaseAll(); }

bool HeldKeys::Press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(x_.Get(), key);
    if (code == 0) return false;
    XTestFakeKeyEvent(x_.Get(), code, True, CurrentTime);
    XSync(x_.Get(), False);
    held_.push_back(code);
    return true;
}

void HeldKeys::Release(KeySym key) {
    const KeyCode code = XKeysymToKeycode(x_.Get(), key);
    const auto it = std::find(held_.begin(), held_.end(), code);
    // A key not held through this object gets no release event.
    if (it == held_.end()) return;
    held_.erase(it);
    XTestFakeKeyEvent(x_.Get(), code, False, CurrentTime);
    XSync(x_.Get(), False);
}

void HeldKeys::ReleaseAll() {
    while (!held_.empty()) {
        XTestFakeKeyEvent(x_.Get(), held_.back(), False, CurrentTime);
        held_.pop_back();
    }
    XSync(x_.Get(), False);
}

void Click(const XConnection& x, Window window, int clientX, int clientY) {
    int rootX = 0, rootY = 0;
    if (!x.ToRoot(window, clientX, clientY, rootX, rootY)) return;
    ::Display* d = x.Get();
    // A button event takes effect where the pointer is, so the motion must come first.
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

}  // namespace kit
