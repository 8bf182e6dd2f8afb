// SPDX-License-Identifier: MIT
// qv_grab_window PID OUT.png [KEY...]
//
// Takes the picture of a running program's window for the README: waits until
// the window of process PID shows its eight lamps, holds the KEYs (X keysym
// names: Up, Right, Down, Left, z, x, c, v) through XTEST until their lamps are
// lit, writes the client area as PNG, and lets the keys go. Used by
// scripts/screenshot on a private Xvfb, where windows have no frame.
#include <X11/Xlib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/tester_window.h"
#include "tests/support/x_connection.h"
#include "tests/support/xtest_input.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "qv_grab_window: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: qv_grab_window PID OUT.png [KEY...]\n", stderr);
        return 2;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    const char* out = argv[2];

    unsigned lit = 0;
    std::vector<KeySym> keys;
    for (int i = 3; i < argc; ++i) {
        const KeySym key = XStringToKeysym(argv[i]);
        const int lamp = kit::LampOfKey(key);
        if (lamp < 0) return Fail(std::string("\"") + argv[i] + "\" is not a key that lights a lamp");
        keys.push_back(key);
        lit |= 1u << lamp;
    }

    kit::XConnection x;
    if (!x) return Fail("cannot open the X display");
    Window window = None;
    kit::WaitUntil([&] { return (window = x.FindWindowOf(pid)) != None; });
    if (window == None) return Fail("process " + std::to_string(pid) + " shows no window");

    std::string why;
    if (!kit::WaitForLamps(x, window, 0, &why)) return Fail("the lamps were never painted: " + why);
    kit::HeldKeys held(x);
    for (KeySym key : keys) held.Press(key);
    if (!kit::WaitForLamps(x, window, lit, &why)) return Fail("the keys' lamps did not light: " + why);

    unsigned width = 0, height = 0;
    if (!x.Size(window, width, height)) return Fail("the window went away");
    const std::vector<kit::Rgb> pixels = x.Grab(window, 0, 0, width, height);
    held.ReleaseAll();
    if (pixels.empty()) return Fail("the window is not wholly on the screen");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    static_assert(sizeof(kit::Rgb) == 3, "rows are written as packed RGB");
    if (png_image_write_to_file(&image, out, 0, pixels.data(), 0, nullptr) == 0)
        return Fail(std::string("cannot write ") + out + ": " + image.message);
    return 0;
}
