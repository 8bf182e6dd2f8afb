// SPDX-License-Identifier: MIT
// What the end-to-end tests and the screenshot tool share: the real program as a
// child process, its window as the X server knows it, its lamps read back as
// pixels, and keys held through XTEST.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Only a guard against a hang: nothing here measures speed.
inline constexpr std::chrono::milliseconds HangGuard{10'000};

// Polls `done` until it holds; false if the guard ran out first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = HangGuard);

// ---- The program ----

struct Environment {
    std::vector<std::string> unset = {};  // names removed from ours
    std::vector<std::string> set = {};    // "NAME=value" added or replaced
};

// Standard streams the program starts with closed, as `<&-`, `>&-` and `2>&-` leave them.
struct ClosedStreams {
    bool in = false, out = false, err = false;
};

// The real program, started as a child with our environment (as amended). Its
// standard input is /dev/null and its standard error goes to a file that
// Stderr() reads back, unless `closed` says otherwise. A child still running at
// destruction is killed.
class Program {
public:
    explicit Program(const std::string& path, const Environment& environment = {}, ClosedStreams closed = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    // False once it has ended (and was reaped).
    bool Running();
    // Its wait status once it has ended within the guard; nullopt if it is still running.
    std::optional<int> WaitForExit(std::chrono::milliseconds guard = HangGuard);
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string stderrPath_;
};

// A wait status in words, for failure messages.
std::string DescribeStatus(int status);

// ---- The X server ----

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::string ToString(Rgb colour);

// Our own connection to $DISPLAY; X errors are recorded, not fatal (the
// program's windows may vanish between two requests).
class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    ::Display* Get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }
    Window Root() const;
    Atom Intern(const char* name) const;
    // What a window manager's close button sends: WM_DELETE_WINDOW in WM_PROTOCOLS.
    void RequestClose(Window window) const;

    // The viewable top-level window of process `pid` (by _NET_WM_PID), or None.
    Window FindWindowOf(pid_t pid) const;
    // Client-area point of `window` on the root window.
    bool ToRoot(Window window, int x, int y, int& rootX, int& rootY) const;
    // Pixels of a rectangle of `window`'s client area, read from the root window
    // (what the screen shows), row by row; empty if it is not all on the screen.
    std::vector<Rgb> Grab(Window window, int x, int y, unsigned width, unsigned height) const;

    // Whole 32-bit property values (CARDINAL, ATOM, WINDOW...).
    std::vector<unsigned long> Cardinals(Window window, const char* property) const;
    std::optional<std::string> Text(Window window, const char* property) const;

private:
    ::Display* display_ = nullptr;
};

// ---- The window's lamps ----

inline constexpr Rgb LampOff{128, 0, 0};
inline constexpr Rgb LampOn{255, 0, 0};
inline constexpr int LampCount = 8;

// Centre of lamp `index` in the client area, in pixels.
void LampCentre(int index, int& x, int& y);
// The lamp a key lights (Up, Right, Down, Left, Z, X, C, V), or -1.
int LampOfKey(KeySym key);

// Bit i set: lamp i should be lit. Waits until all eight lamps show exactly
// that; on failure `why` says what they showed last.
bool WaitForLamps(const XConnection& x, Window window, unsigned lit, std::string* why = nullptr);

// ---- Input through XTEST ----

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

// Lamp `index` as a bit of a set of lit lamps (0 up, 1 right, 2 down, 3 left, 4..7 buttons 1..4).
constexpr unsigned Lamp(int index) { return 1u << index; }

// Keys held together, pressed in this order, and the lamps they light.
struct KeyCase {
    const char* what;
    std::vector<KeySym> keys;
    unsigned lit;
};
// Every direction and button alone, diagonals, opposite arrows cancelling, all buttons.
const std::vector<KeyCase>& KeyCases();

}  // namespace e2e
