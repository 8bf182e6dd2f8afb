// SPDX-License-Identifier: MIT
#include "e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts a program under a chosen environment, finds its window by process id, feeds it synthetic
// keys and clicks, and judges the reaction by the colours on the screen. Control usually runs from
// Program to XConnection::FindWindowOf, then through HeldKeys or Click to WaitForLamps, which
// polls because the program reacts in its own time. The input and lamp helpers borrow an
// XConnection, so it must be open and outlive them. The lamp numbers 0 to 7 tie the layout table,
// LampOfKey and the bits of KeyCases together: reorder one and the others must follow.
extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

// The condition is tested before the clock, so even a zero guard gives it one try. The guard is
// not checked while `done` runs, so a slow condition can overrun it. The steady clock keeps a
// change of system time from shortening or stretching the wait.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
}

// ---- Program ----

namespace {

// Builds the child's environment without touching ours. Names are compared whole, up to the '=',
// so unsetting DISPLAY leaves DISPLAY_X alone. A name in both lists ends up set, since the `set`
// entries are appended after the filtering.
std::vector<std::string> AmendedEnvironment(const Environment& change) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        // An inherited entry about to be replaced is dropped too; otherwise the child would get
        // the name twice and might read the old value.
        const bool dropped = std::find(change.unset.begin(), change.unset.end(), name) != change.unset.end() ||
                             std::any_of(change.set.begin(), change.set.end(),
                                         [&](const std::string& s) { return nameOf(s) == name; });
        if (!dropped) result.push_back(entry);
    }
    result.insert(result.end(), change.set.begin(), change.set.end());
    return result;
}

}  // namespace

// Failure is not thrown: if the temporary file or the spawn fails, pid_ stays -1 and Started() is
// false.
Program::Program(const std::string& path, const Environment& environment, ClosedStreams closed) {
    char pattern[] = "/tmp/quorvane-e2e-stderr-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    // mkstemp is needed just to create a file with a unique name. The child opens it by path, and
    // closing our descriptor first keeps the child from inheriting it.
    close(fd);
    stderrPath_ = pattern;

    std::vector<std::string> env = AmendedEnvironment(environment);
    // envp holds bare pointers into the strings of `env`, so `env` must stay unchanged and alive
    // until posix_spawn returns.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    std::array<char*, 2> argv{program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closed.in)
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (closed.out) posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    if (closed.err)
        posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = -1;
    // The path is used as given, with no search of PATH, and the child gets no arguments beyond
    // its own name.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program() {
    // Running() reaps a child that has already ended. If it returns true the process id has not
    // been given up, so the kill cannot hit a stranger that reused the number. The waitpid that
    // follows leaves no zombie.
    if (Running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

bool Program::Running() {
    // A reaped child must not be waited for again: its status can be collected once, and its id
    // may be reused. Hence the stored status_ answers later calls.
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, and status_ stays empty.
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !status_;
}

std::optional<int> Program::WaitForExit(std::chrono::milliseconds guard) {
    // A program that never started counts as not running, so this returns at once with nullopt;
    // check Started() to tell that from a timeout.
    WaitUntil([this] { return !Running(); }, guard);
    return status_;
}

std::string Program::Stderr() const {
    // Can be called while the child runs, and then gives what it has written so far. Without a
    // file the result is an empty string.
    std::ifstream in(stderrPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Decodes the raw value from waitpid, not an exit code: on Linux 256 reads "exit status 1", and
// 139 is signal 11 with the core dump bit set.
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status)) +
               (WCOREDUMP(status) ? " (core dumped)" : "");
    return "wait status " + std::to_string(status);
}

// ---- X server ----

std::string ToString(Rgb c) {
    return "RGB(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

namespace {

// Drops the error and returns, where Xlib's default handler would end the test process. Callers
// notice a failed request by its return value.
int RecordError(::Display*, XErrorEvent*) { return 0; }

// Value of a pixel from the root visual's masks, whatever the depth.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no lowest set bit, so the search below would not end.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    // Scales the channel's own range to 0..255. With mask 0xF800 the shift is 11 and max 31, so a
    // raw 31 gives 255 and a raw 16 gives 16 * 255 / 31 = 131. An 8-bit channel comes out
    // unchanged.
    const unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

XConnection::XConnection() {
    // The handler belongs to the whole process, not to this connection, and stays in place after
    // the destructor.
    XSetErrorHandler(RecordError);
    // A few first connections to a fresh server are turned away: try again.
    for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
        display_ = XOpenDisplay(nullptr);
        // Fifty tries 100 ms apart allow about five seconds; after that display_ stays null and
        // the object tests false. The other methods need an open display.
        if (display_ == nullptr) std::this_thread::sleep_for(100ms);
    }
}

XConnection::~XConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

Window XConnection::Root() const { return DefaultRootWindow(display_); }

Atom XConnection::Intern(const char* name) const { return XInternAtom(display_, name, False); }

void XConnection::RequestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    // XSync waits for the server to handle the request, not for the program to act on it.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

// An empty result can mean a missing property, one that is not 32-bit, or one with no items. The
// length limit counts 32-bit units, so 1 << 20 allows 4 MiB.
std::vector<unsigned long> XConnection::Cardinals(Window window, const char* property) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display_, window, Intern(property), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        format == 32 && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

// Accepts any property type with 8-bit items, so both STRING and UTF8_STRING work. The limit of 1
// << 16 units cuts text off after 256 KiB.
std::optional<std::string> XConnection::Text(Window window, const char* property) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(display_, window, Intern(property), 0, 1 << 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        type != None && format == 8 && data != nullptr)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

namespace {

// A window manager puts each client window into a frame of its own: look one
// level down too.
Window FindViewable(const XConnection& x, Window under, pid_t pid, int depth) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    // Windows can vanish during the walk. A failed query then counts as no match, and the search
    // goes on with the next sibling.
    if (XQueryTree(x.Get(), under, &root, &parent, &children, &count) == 0) return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        const std::vector<unsigned long> owner = x.Cardinals(children[i], "_NET_WM_PID");
        XWindowAttributes attributes{};
        const bool viewable = XGetWindowAttributes(x.Get(), children[i], &attributes) != 0 &&
                              attributes.map_state == IsViewable && !attributes.override_redirect;
        // The owner is tested before descending, so a matching window wins over its own children.
        // Override-redirect windows such as menus and tooltips are neither matched nor searched.
        if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid) && viewable)
            found = children[i];
        else if (viewable && depth > 0)
            found = FindViewable(x, children[i], pid, depth - 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// Depth 1 covers the root's children and their children, which is enough for a client inside one
// frame.
Window XConnection::FindWindowOf(pid_t pid) const { return FindViewable(*this, Root(), pid, 1); }

bool XConnection::ToRoot(Window window, int x, int y, int& rootX, int& rootY) const {
    Window child = None;
    return XTranslateCoordinates(display_, window, Root(), x, y, &rootX, &rootY, &child) != 0;
}

std::vector<Rgb> XConnection::Grab(Window window, int x, int y, unsigned width, unsigned height) const {
    int rootX = 0, rootY = 0;
    if (!ToRoot(window, x, y, rootX, rootY)) return {};
    // Reading the root captures whatever covers the window as well, so the window must be on top
    // for its own pixels to be seen.
    XImage* image = XGetImage(display_, Root(), rootX, rootY, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};  // partly off the screen
    const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    std::vector<Rgb> pixels;
    // The pixel at (column, row) ends up at index row * width + column.
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, static_cast<int>(column), static_cast<int>(row));
            pixels.push_back({Channel(p, visual->red_mask), Channel(p, visual->green_mask),
                              Channel(p, visual->blue_mask)});
        }
    }
    XDestroyImage(image);
    return pixels;
}

// ---- Lamps ----

namespace {

// At 96 dpi, 15 twips to the pixel, rounded as the window rounds them.
int Px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

constexpr int FrameLeft = 360, FrameTop = 240;  // Frame1 in the client area
constexpr int LampSize = 375;
struct LampPlace {
    int left, top;  // twips inside Frame1
};
// Top-left corners, indexed by lamp number.
constexpr std::array<LampPlace, LampCount> Lamps = {{
    {750, 960},    // 0 up
    {1115, 1320},  // 1 right
    {750, 1680},   // 2 down
    {395, 1320},   // 3 left
    {2040, 600},   // 4 button 1
    {2040, 1080},  // 5 button 2
    {2040, 1560},  // 6 button 3
    {2040, 2040},  // 7 button 4
}};

}  // namespace

// Each length is rounded to pixels before adding. Lamp 0 gives x = 24 + 50 + 12 = 86 and y = 16 +
// 64 + 12 = 92, where 12 is half of 25 in whole pixels. An index outside 0..7 makes at() throw.
void LampCentre(int index, int& x, int& y) {
    const LampPlace& lamp = Lamps.at(static_cast<std::size_t>(index));
    x = Px(FrameLeft) + Px(lamp.left) + Px(LampSize) / 2;
    y = Px(FrameTop) + Px(lamp.top) + Px(LampSize) / 2;
}

// Matches the unshifted letters: XK_z gives 4, while XK_Z gives -1.
int LampOfKey(KeySym key) {
    switch (key) {
        case XK_Up: return 0;
        case XK_Right: return 1;
        case XK_Down: return 2;
        case XK_Left: return 3;
        case XK_z: return 4;
        case XK_x: return 5;
        case XK_c: return 6;
        case XK_v: return 7;
        default: return -1;
    }
}

bool WaitForLamps(const XConnection& x, Window window, unsigned lit, std::string* why) {
    std::array<Rgb, LampCount> seen{};
    // Every round reads all eight lamps even after a mismatch, so `seen` holds a full set for the
    // failure text. With lit = 9, lamps 0 and 3 must be on and the other six off.
    const bool reached = WaitUntil([&] {
        bool all = true;
        for (int i = 0; i < LampCount; ++i) {
            int cx = 0, cy = 0;
            LampCentre(i, cx, cy);
            const std::vector<Rgb> pixel = x.Grab(window, cx, cy, 1, 1);
            // An unreadable pixel becomes black, which is neither LampOn nor LampOff, so it counts
            // as a mismatch and the polling goes on.
            seen[static_cast<std::size_t>(i)] = pixel.empty() ? Rgb{} : pixel[0];
            const Rgb expected = (lit >> i) & 1u ? LampOn : LampOff;
            if (seen[static_cast<std::size_t>(i)] != expected) all = false;
        }
        return all;
    });
    if (!reached && why != nullptr) {
        std::string text = "lamps showed";
        for (int i = 0; i < LampCount; ++i)
            text += " " + std::to_string(i) + ":" + ToString(seen[static_cast<std::size_t>(i)]);
        *why = text;
    }
    return reached;
}

// ---- Input ----

HeldKeys::~HeldKeys() { ReleaseAll(); }

bool HeldKeys::Press(KeySym key) {
    // Turns the symbol into a physical key and adds no modifiers, so a capital letter presses the
    // same key as the small one.
    const KeyCode code = XKeysymToKeycode(x_.Get(), key);
    if (code == 0) return false;
    XTestFakeKeyEvent(x_.Get(), code, True, CurrentTime);
    // XTEST requests sit in Xlib's buffer until flushed; syncing here means the server has handled
    // the press before the caller goes on.
    XSync(x_.Get(), False);
    held_.push_back(code);
    return true;
}

void HeldKeys::Release(KeySym key) {
    const KeyCode code = XKeysymToKeycode(x_.Get(), key);
    const auto it = std::find(held_.begin(), held_.end(), code);
    // A key this object does not hold is ignored, so no stray release is sent. That includes a
    // symbol with no key, since code 0 never enters held_.
    if (it == held_.end()) return;
    held_.erase(it);
    XTestFakeKeyEvent(x_.Get(), code, False, CurrentTime);
    XSync(x_.Get(), False);
}

void HeldKeys::ReleaseAll() {
    // Releases the latest press first, and syncs once at the end for the whole batch.
    while (!held_.empty()) {
        XTestFakeKeyEvent(x_.Get(), held_.back(), False, CurrentTime);
        held_.pop_back();
    }
    XSync(x_.Get(), False);
}

// Does nothing, and reports nothing, if the point cannot be translated. The motion must come
// first, because a button event lands wherever the pointer is. The pointer is left there
// afterwards.
void Click(const XConnection& x, Window window, int clientX, int clientY) {
    int rootX = 0, rootY = 0;
    if (!x.ToRoot(window, clientX, clientY, rootX, rootY)) return;
    ::Display* d = x.Get();
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

const std::vector<KeyCase>& KeyCases() {
    // In the cancelling cases a button key comes last: once its lamp is lit the
    // program has read both opposite keys too, and shows neither direction.
    static const std::vector<KeyCase> cases = {
        {"Up", {XK_Up}, Lamp(0)},
        {"Right", {XK_Right}, Lamp(1)},
        {"Down", {XK_Down}, Lamp(2)},
        {"Left", {XK_Left}, Lamp(3)},
        {"Z", {XK_z}, Lamp(4)},
        {"X", {XK_x}, Lamp(5)},
        {"C", {XK_c}, Lamp(6)},
        {"V", {XK_v}, Lamp(7)},
        {"Up+Left", {XK_Up, XK_Left}, Lamp(0) | Lamp(3)},
        {"Down+Right", {XK_Down, XK_Right}, Lamp(2) | Lamp(1)},
        {"Left+Right cancel", {XK_Left, XK_Right, XK_z}, Lamp(4)},
        {"Up+Down cancel", {XK_Up, XK_Down, XK_x}, Lamp(5)},
        {"all four buttons", {XK_z, XK_x, XK_c, XK_v}, Lamp(4) | Lamp(5) | Lamp(6) | Lamp(7)},
    };
    // The table is built on the first call and lives until the program exits, so callers may keep
    // the reference.
    return cases;
}

}  // namespace e2e
