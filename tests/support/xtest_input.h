// SPDX-License-Identifier: MIT
// Keys and clicks sent through XTEST, as a user's keyboard and mouse send them.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "tests/support/x_connection.h"

namespace kit {

// Keys pressed through XTEST; whatever is still held is released on
// destruction, so no test leaves a key stuck for the next.
class HeldKeys {
public:
    explicit HeldKeys(const XConnection& x) : x_(x) {}
    ~HeldKeys();
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // False if the keyboard map has no key for `key`.
    bool Press(KeySym key);
    void Release(KeySym key);
    void ReleaseAll();

private:
    const XConnection& x_;
    std::vector<KeyCode> held_;
};

// A left click at a client-area point of `window`.
void Click(const XConnection& x, Window window, int clientX, int clientY);

}  // namespace kit
