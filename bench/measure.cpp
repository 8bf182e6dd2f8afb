// SPDX-License-Identifier: MIT
// The measuring side of scripts/bench: starts a program on the X server in
// $DISPLAY, watches it from its own connection, and prints what it saw as lines
// of "key value" for the script's report. It runs on its own core; the programs
// it starts run on the core given by --core (with the X server).
//
//   qv_measure latency-keys PROGRAM     key press/release through XTEST -> lamp pixel
//   qv_measure latency-pad PROGRAM      event into a simulated pad (umockdev) -> lamp pixel
//   qv_measure startup -- NAME COMMAND [::: NAME COMMAND]...
//                                       spawn -> window mapped -> first painted; peak RSS
//   qv_measure rate PROGRAM             display-loop passes a second (with the pass counter)
//   qv_measure close-after SECONDS -- COMMAND
//                                       runs COMMAND (a program under valgrind) until its
//                                       lamps show, lets it loop, then asks its window to close
//
// Options before the command: --core N (where programs run), --samples N,
// --repeat N, --counter-lib PATH (rate), --device-dir DIR (latency-pad).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/stats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "qv_measure: %s\n", why.c_str());
    std::exit(1);
}

struct Options {
    int core = 0;
    int samples = 200;
    int repeat = 5;
    std::string counterLib;
    std::string deviceDir;
    std::vector<std::string> command;
    double seconds = 0;
    bool pad = false;  // run the program with a simulated pad plugged in
};

// ---- Programs ----

// A program started on `core` through taskset, which execs it in place: the pid
// and the wait status are the program's own.
class Child {
public:
    Child(const std::vector<std::string>& command, int core, const std::vector<std::string>& extraEnv,
          bool dropPreload) {
        std::vector<std::string> args = {"taskset", "-c", std::to_string(core)};
        args.insert(args.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            // Only the pad measurement wants umockdev under the program.
            if (dropPreload && (name == "LD_PRELOAD" || name == "UMOCKDEV_DIR")) continue;
            if (name == "QT_QPA_PLATFORM" || name == "WAYLAND_DISPLAY") continue;
            const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(),
                                              [&](const std::string& x) { return x.starts_with(name + "="); });
            if (replaced) continue;
            env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        started_ = Clock::now();
        if (posix_spawnp(&pid_, "taskset", &actions, nullptr, argv.data(), envp.data()) != 0)
            Fail("cannot start " + command.front());
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }

    bool Running() {
        if (ended_) return false;
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, WNOHANG, &usage) == pid_) Reap(status, usage);
        return !ended_;
    }

    // Waits up to `guard` for it to end by itself.
    bool WaitForExit(std::chrono::milliseconds guard) {
        const auto deadline = Clock::now() + guard;
        while (Running()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Ends it (SIGTERM, then SIGKILL) and reaps it.
    void Stop() {
        if (!Running()) return;
        kill(pid_, SIGTERM);
        if (WaitForExit(2000ms)) return;
        kill(pid_, SIGKILL);
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) == pid_) Reap(status, usage);
    }

    // Peak resident set of the program in KiB, once it has been reaped.
    long MaxRssKiB() const { return maxRss_; }
    int WaitStatus() const { return status_; }

private:
    void Reap(int status, const rusage& usage) {
        ended_ = true;
        status_ = status;
        maxRss_ = usage.ru_maxrss;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    long maxRss_ = 0;
    Clock::time_point started_;
};

// Peak resident set the kernel keeps for the process's current image (VmHWM), KiB.
long HighWaterKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Shared libraries the process has mapped: distinct files named *.so or *.so.N.
// The program's own file and plugins loaded by name count alike.
int MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        const std::string name = file.substr(file.rfind('/') + 1);
        if (name.ends_with(".so") || name.find(".so.") != std::string::npos) libraries.insert(file);
    }
    return static_cast<int>(libraries.size());
}

// ---- The X server ----

int IgnoreError(Display*, XErrorEvent*) { return 0; }

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / (mask >> shift));
}

class X {
public:
    X() {
        XSetErrorHandler(IgnoreError);
        // A new server turns away a few per cent of first connections: retry.
        for (int attempt = 0; attempt < 50 && d_ == nullptr; ++attempt) {
            d_ = XOpenDisplay(nullptr);
            if (d_ == nullptr) std::this_thread::sleep_for(100ms);
        }
        if (d_ == nullptr) Fail("cannot connect to the X server on $DISPLAY");
        root_ = DefaultRootWindow(d_);
        pidAtom_ = XInternAtom(d_, "_NET_WM_PID", False);
        visual_ = DefaultVisual(d_, DefaultScreen(d_));
        // Map notifications of every top-level window.
        XSelectInput(d_, root_, SubstructureNotifyMask);
        XSync(d_, False);
    }
    ~X() { XCloseDisplay(d_); }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    Display* Get() const { return d_; }

    std::optional<unsigned long> PidOf(Window w) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> pid;
        if (XGetWindowProperty(d_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            format == 32 && count == 1 && data != nullptr)
            pid = *reinterpret_cast<const unsigned long*>(data);
        if (data != nullptr) XFree(data);
        return pid;
    }

    // Waits for a top-level window of process `pid` to be mapped: from the
    // MapNotify on the root window, or one already viewable. None if the
    // program ends or `guard` runs out first.
    Window WaitForMapped(Child& child, std::chrono::milliseconds guard, Clock::time_point* when) {
        const auto deadline = Clock::now() + guard;
        for (;;) {
            while (XPending(d_) > 0) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type != MapNotify || e.xmap.override_redirect) continue;
                const auto now = Clock::now();
                if (PidOf(e.xmap.window) == static_cast<unsigned long>(child.Pid())) {
                    *when = now;
                    return e.xmap.window;
                }
            }
            if (!child.Running() || Clock::now() > deadline) return None;
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            poll(&fd, 1, 1);
        }
    }

    // What the screen shows at a window's client-area rectangle (no compositor:
    // what the server holds for it).
    std::vector<Rgb> Grab(Window w, int x, int y, unsigned width, unsigned height) const {
        int rx = 0, ry = 0;
        Window child = None;
        if (!XTranslateCoordinates(d_, w, root_, x, y, &rx, &ry, &child)) return {};
        XImage* image = XGetImage(d_, root_, rx, ry, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<Rgb> pixels;
        pixels.reserve(std::size_t{width} * height);
        for (unsigned row = 0; row < height; ++row)
            for (unsigned col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
                pixels.push_back({Channel(p, visual_->red_mask), Channel(p, visual_->green_mask),
                                  Channel(p, visual_->blue_mask)});
            }
        XDestroyImage(image);
        return pixels;
    }

    bool Size(Window w, unsigned& width, unsigned& height) const {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, w, &a)) return false;
        width = static_cast<unsigned>(a.width);
        height = static_cast<unsigned>(a.height);
        return true;
    }

    // What a window manager sends when the user closes the window.
    void RequestClose(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, w, False, NoEventMask, &e);
        XSync(d_, False);
    }

private:
    Display* d_ = nullptr;
    Window root_ = None;
    Atom pidAtom_ = None;
    Visual* visual_ = nullptr;
};

// ---- The tester window's lamps (96 dpi: 15 twips a pixel) ----

constexpr Rgb LampOff{128, 0, 0};
constexpr Rgb LampOn{255, 0, 0};

int Px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// Centre of lamp `index` in the client area: Frame1 at 360,240 twips, lamps 375 twips wide.
void LampCentre(int index, int& x, int& y) {
    constexpr std::array<std::array<int, 2>, 8> lamps = {{
        {750, 960}, {1115, 1320}, {750, 1680}, {395, 1320},  // up, right, down, left
        {2040, 600}, {2040, 1080}, {2040, 1560}, {2040, 2040},  // buttons 1..4
    }};
    x = Px(360) + Px(lamps.at(static_cast<std::size_t>(index))[0]) + Px(375) / 2;
    y = Px(240) + Px(lamps.at(static_cast<std::size_t>(index))[1]) + Px(375) / 2;
}

Rgb LampPixel(const X& x, Window w, int lamp) {
    int cx = 0, cy = 0;
    LampCentre(lamp, cx, cy);
    const auto p = x.Grab(w, cx, cy, 1, 1);
    return p.empty() ? Rgb{} : p[0];
}

bool AllLampsDark(const X& x, Window w) {
    for (int i = 0; i < 8; ++i)
        if (!(LampPixel(x, w, i) == LampOff)) return false;
    return true;
}

// Distinct colours on a grid over the whole window: a window the server has only
// cleared shows one or two (its background, or the root's pattern through it);
// drawn text and controls bring many.
bool ShowsContent(const X& x, Window w) {
    unsigned width = 0, height = 0;
    if (!x.Size(w, width, height)) return false;
    const auto pixels = x.Grab(w, 0, 0, width, height);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const Rgb& p = pixels[i];
        colours.insert(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
        if (colours.size() >= 8) return true;
    }
    return false;
}

// Watches one window's pixels on a connection of its own, without ever sleeping
// and without loading the X server between changes. The server reports each
// drawing into the window (Damage, raw rectangles); only then is the pixel read
// back. Two things this avoids, both seen in traces on these machines: reading
// the pixel back to back keeps the server busy on the core the program runs on,
// so the program's own work is cut into slices; and a measuring core that
// blocks for a reply goes idle, and an idle virtual core took up to a
// millisecond to wake again.
class LampWatch {
public:
    LampWatch(Window window, int rootX, int rootY) : x_(static_cast<std::int16_t>(rootX)), y_(static_cast<std::int16_t>(rootY)) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            c_ = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(c_) == 0) break;
            xcb_disconnect(c_);
            c_ = nullptr;
            std::this_thread::sleep_for(100ms);
        }
        if (c_ == nullptr) Fail("cannot connect to the X server on $DISPLAY");
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
        if (ext == nullptr || !ext->present) Fail("the X server has no Damage extension");
        damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        const xcb_setup_t* setup = xcb_get_setup(c_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        const xcb_visualtype_t* visual = RootVisual(setup);
        if (visual == nullptr) Fail("no root visual");
        red_ = visual->red_mask, green_ = visual->green_mask, blue_ = visual->blue_mask;
        // Reports until the connection closes.
        xcb_damage_create(c_, xcb_generate_id(c_), static_cast<xcb_drawable_t>(window),
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // set up before any input
    }
    ~LampWatch() { xcb_disconnect(c_); }
    LampWatch(const LampWatch&) = delete;
    LampWatch& operator=(const LampWatch&) = delete;

    // Time from `act` until the pixel shows `want`; nullopt after a second.
    // The pixel is read after each report of drawing in the window, and once
    // every millisecond in case a report was missed.
    std::optional<double> TimeTo(Rgb want, const std::function<void()>& act) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);  // reports of earlier drawing
        const auto t0 = Clock::now();
        act();
        auto lastRead = t0;
        for (;;) {
            bool drawn = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7f) == damageEvent_) drawn = true;
                std::free(e);
            }
            const auto now = Clock::now();
            if (drawn || now - lastRead > 1ms) {
                lastRead = now;
                if (Pixel() == want) return Ms(Clock::now() - t0);
            }
            if (now - t0 > 1s) return std::nullopt;
            if (xcb_connection_has_error(c_) != 0) Fail("lost the X server");
            sched_yield();  // others on this core run (umockdev serves the pad from a thread here)
        }
    }

private:
    const xcb_visualtype_t* RootVisual(const xcb_setup_t* setup) const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual) return v.data;
        return nullptr;
    }

    // The pixel, its reply polled for rather than waited on.
    std::optional<Rgb> Pixel() {
        const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x_, y_, 1, 1, ~0u);
        xcb_flush(c_);
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        while (xcb_poll_for_reply(c_, cookie.sequence, &reply, &error) == 0) {
            if (xcb_connection_has_error(c_) != 0) Fail("lost the X server");
            sched_yield();
        }
        std::free(error);
        if (reply == nullptr) return std::nullopt;
        auto* image = static_cast<xcb_get_image_reply_t*>(reply);
        std::optional<Rgb> rgb;
        if (xcb_get_image_data_length(image) >= 4) {  // a 24/32-bit visual, in our byte order
            std::uint32_t p = 0;
            std::memcpy(&p, xcb_get_image_data(image), sizeof p);
            rgb = Rgb{Channel(p, red_), Channel(p, green_), Channel(p, blue_)};
        }
        std::free(reply);
        return rgb;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
    std::uint32_t red_ = 0, green_ = 0, blue_ = 0;
    std::int16_t x_ = 0, y_ = 0;
};

// Waits until the started tester shows its eight lamps dark (`guard` for each
// step: longer under valgrind).
Window StartTester(X& x, Child& child, std::chrono::seconds guard = 20s) {
    Clock::time_point mapped;
    const Window w = x.WaitForMapped(child, guard, &mapped);
    if (w == None) Fail("the program showed no window");
    const auto deadline = Clock::now() + guard;
    while (!AllLampsDark(x, w)) {
        if (!child.Running() || Clock::now() > deadline) Fail("the lamps were never painted");
        std::this_thread::sleep_for(1ms);
    }
    return w;
}

struct Series {
    std::vector<double> press, release;
    int lost = 0;
};

void Print(const std::string& key, const Series& s) {
    std::printf("%s.press.median_ms %.3f\n", key.c_str(), bench::Median(s.press));
    std::printf("%s.press.p95_ms %.3f\n", key.c_str(), bench::Percentile(s.press, 95));
    std::printf("%s.release.median_ms %.3f\n", key.c_str(), bench::Median(s.release));
    std::printf("%s.release.p95_ms %.3f\n", key.c_str(), bench::Percentile(s.release, 95));
    std::printf("%s.samples %zu\n", key.c_str(), s.press.size());
    std::printf("%s.lost %d\n", key.c_str(), s.lost);
}

// Press and release `samples` times with a random gap of 2..12 ms before each.
Series Measure(const X& x, Window w, int lamp, int samples, const std::function<void(bool)>& set) {
    int cx = 0, cy = 0, rx = 0, ry = 0;
    LampCentre(lamp, cx, cy);
    Window child = None;
    if (!XTranslateCoordinates(x.Get(), w, DefaultRootWindow(x.Get()), cx, cy, &rx, &ry, &child))
        Fail("the window went away");
    LampWatch watch(w, rx, ry);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gapUs(2000, 12000);
    Series s;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        const auto on = watch.TimeTo(LampOn, [&] { set(true); });
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        const auto off = watch.TimeTo(LampOff, [&] { set(false); });
        if (!on || !off) {
            ++s.lost;
            set(false);
            std::this_thread::sleep_for(100ms);
            continue;
        }
        s.press.push_back(*on);
        s.release.push_back(*off);
    }
    return s;
}

int LatencyKeys(const Options& o) {
    X x;
    Child child(o.command, o.core, {}, true);
    const Window w = StartTester(x, child);
    Display* d = x.Get();
    struct Key {
        const char* name;
        KeySym sym;
        int lamp;
    };
    for (const Key k : {Key{"key_right", XK_Right, 1}, Key{"key_z", XK_z, 4}}) {
        const KeyCode code = XKeysymToKeycode(d, k.sym);
        if (code == 0) Fail("no key for " + std::string(k.name));
        const Series s = Measure(x, w, k.lamp, o.samples, [&](bool down) {
            XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
            XFlush(d);
        });
        Print(k.name, s);
    }
    child.Stop();
    return 0;
}

// The 8-button pad of the joystick layer tests: a 0..255 stick resting at 128.
constexpr const char* PadNode = "/dev/input/event4";

UMockdevTestbed* PlugPad(const Options& o) {
    UMockdevTestbed* bed = umockdev_testbed_new();
    GError* error = nullptr;
    const std::string base = o.deviceDir + "/pad_u8";
    if (!umockdev_testbed_add_from_file(bed, (base + ".umockdev").c_str(), &error) ||
        !umockdev_testbed_load_ioctl(bed, PadNode, (base + ".ioctl").c_str(), &error))
        Fail(std::string("cannot set up the simulated pad: ") + (error ? error->message : "?"));
    return bed;
}

// Moves every thread of this process but the calling one to `core`. umockdev
// answers the program's reads of the pad from a thread here, as the kernel
// answers them for a real pad: on the core of the program that reads. Left on
// the measuring core, each read was a trip between cores, and the program's
// core went idle waiting for the answer (an idle virtual core wakes slowly).
void MoveHelperThreadsTo(int core) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(core, &cores);
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (tid != self) sched_setaffinity(tid, sizeof cores, &cores);
    }
}

int LatencyPad(const Options& o) {
    UMockdevTestbed* bed = PlugPad(o);
    const char* node = PadNode;
    X x;
    Child child(o.command, o.core, {}, false);
    const Window w = StartTester(x, child);
    MoveHelperThreadsTo(o.core);
    const int fd = umockdev_testbed_get_dev_fd(bed, node);
    if (fd < 0) Fail("the simulated pad has no event stream");
    auto send = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        const std::array<input_event, 2> frame = {input_event{{}, type, code, value},
                                                  input_event{{}, EV_SYN, SYN_REPORT, 0}};
        if (write(fd, frame.data(), sizeof frame) != static_cast<ssize_t>(sizeof frame)) Fail("cannot write to the pad");
    };
    Print("pad_button1", Measure(x, w, 4, o.samples, [&](bool down) { send(EV_KEY, BTN_SOUTH, down ? 1 : 0); }));
    Print("pad_stick_right",
          Measure(x, w, 1, o.samples, [&](bool down) { send(EV_ABS, ABS_X, down ? 255 : 128); }));
    child.Stop();
    g_object_unref(bed);
    return 0;
}

// Spawn to mapped, to first content, to the lamps (the tester only); peak RSS.
// The programs take turns, run after run, so that a machine busy for a while
// weighs on each of them alike.
struct StartupFigures {
    std::vector<double> mapped, painted, lamps, rss, hwm, libraries;
};

void StartOnce(X& x, const Options& o, const std::string& name, const std::vector<std::string>& command,
               StartupFigures& f) {
    const bool tester = name == "quorvane";
    Child child(command, o.core, {}, true);
    Clock::time_point mappedAt;
    const Window w = x.WaitForMapped(child, 20s, &mappedAt);
    if (w == None) Fail(name + " showed no window");
    std::optional<double> paintedMs, lampsMs;
    const auto deadline = Clock::now() + 20s;
    while ((!paintedMs || (tester && !lampsMs)) && Clock::now() < deadline && child.Running()) {
        if (tester && !lampsMs && AllLampsDark(x, w)) lampsMs = Ms(Clock::now() - child.Started());
        if (!paintedMs && ShowsContent(x, w)) paintedMs = Ms(Clock::now() - child.Started());
    }
    if (!paintedMs || (tester && !lampsMs)) Fail(name + "'s window was never painted");
    // Let it settle into its steady state before its peak is read.
    std::this_thread::sleep_for(500ms);
    f.hwm.push_back(static_cast<double>(HighWaterKiB(child.Pid())));
    f.libraries.push_back(MappedLibraries(child.Pid()));
    child.Stop();
    f.mapped.push_back(Ms(mappedAt - child.Started()));
    f.painted.push_back(*paintedMs);
    if (lampsMs) f.lamps.push_back(*lampsMs);
    f.rss.push_back(static_cast<double>(child.MaxRssKiB()));
    std::this_thread::sleep_for(200ms);
}

// o.command: NAME COMMAND... [::: NAME COMMAND...]...
int Startup(const Options& o) {
    std::vector<std::pair<std::string, std::vector<std::string>>> programs;
    for (const std::string& word : o.command) {
        if (word == ":::" || programs.empty()) {
            programs.push_back({});
            if (word == ":::") continue;
        }
        if (programs.back().first.empty())
            programs.back().first = word;
        else
            programs.back().second.push_back(word);
    }
    for (const auto& p : programs)
        if (p.second.empty()) Fail("startup: " + p.first + " has no command");
    X x;
    std::vector<StartupFigures> figures(programs.size());
    for (int run = 0; run < o.repeat; ++run)
        for (std::size_t i = 0; i < programs.size(); ++i) StartOnce(x, o, programs[i].first, programs[i].second, figures[i]);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const char* n = programs[i].first.c_str();
        const StartupFigures& f = figures[i];
        std::printf("%s.mapped_ms %.1f\n", n, bench::Median(f.mapped));
        std::printf("%s.painted_ms %.1f\n", n, bench::Median(f.painted));
        if (!f.lamps.empty()) std::printf("%s.lamps_ms %.1f\n", n, bench::Median(f.lamps));
        std::printf("%s.maxrss_kib %.0f\n", n, bench::Median(f.rss));
        std::printf("%s.vmhwm_kib %.0f\n", n, bench::Median(f.hwm));
        std::printf("%s.libraries %.0f\n", n, bench::Median(f.libraries));
        std::printf("%s.runs %d\n", n, o.repeat);
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("measure.maxrss_kib %ld\n", self.ru_maxrss);
    return 0;
}

// Passes a second of the display loop, read from the pass counter's shared file.
int Rate(const Options& o) {
    char path[] = "/tmp/qv-passes-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || ftruncate(fd, sizeof(std::uint64_t)) != 0) Fail("cannot make the pass counter file");
    void* map = mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) Fail("cannot map the pass counter file");
    const auto* passes = static_cast<const volatile std::uint64_t*>(map);

    UMockdevTestbed* bed = o.pad ? PlugPad(o) : nullptr;
    std::string preload = o.counterLib;
    if (const char* mock = std::getenv("LD_PRELOAD"); o.pad && mock != nullptr) preload += std::string(":") + mock;
    X x;
    Child child(o.command, o.core, {"LD_PRELOAD=" + preload, std::string("QV_PASS_COUNTER_FILE=") + path}, !o.pad);
    // (The umockdev test bed's directory stays in the environment with the pad.)
    StartTester(x, child);
    if (o.pad) MoveHelperThreadsTo(o.core);
    std::this_thread::sleep_for(300ms);
    if (*passes == 0) Fail("the pass counter counted nothing (is it preloaded?)");
    std::vector<double> rates;
    for (int i = 0; i < o.repeat; ++i) {
        const std::uint64_t before = *passes;
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(1s);
        const std::uint64_t after = *passes;
        rates.push_back(static_cast<double>(after - before) / std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::printf("loop.passes_per_s %.0f\n", bench::Median(rates));
    std::printf("loop.passes_per_s_min %.0f\n", *std::min_element(rates.begin(), rates.end()));
    std::printf("loop.passes_per_s_max %.0f\n", *std::max_element(rates.begin(), rates.end()));
    std::printf("loop.pid %d\n", child.Pid());
    std::fflush(stdout);
    // With --seconds the program keeps running that long (for a tracer to attach).
    if (o.seconds > 0) {
        std::printf("loop.counter_file %s\n", path);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    }
    child.Stop();
    munmap(map, sizeof(std::uint64_t));
    unlink(path);
    if (bed != nullptr) g_object_unref(bed);
    return 0;
}

// For the instruction counts: the program (under valgrind) is started, shown,
// left looping, then closed the way a user closes it.
int CloseAfter(const Options& o) {
    UMockdevTestbed* bed = o.pad ? PlugPad(o) : nullptr;
    X x;
    Child child(o.command, o.core, {}, !o.pad);
    const Window w = StartTester(x, child, 120s);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    x.RequestClose(w);
    if (!child.WaitForExit(60000ms)) Fail("the program did not end on a close request");
    if (!WIFEXITED(child.WaitStatus()) || WEXITSTATUS(child.WaitStatus()) != 0) Fail("the program did not end with status 0");
    if (bed != nullptr) g_object_unref(bed);
    return 0;
}

bool UnderUmockdev() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Fail("usage: qv_measure latency-keys|latency-pad|startup|rate|close-after [options] COMMAND...");
    const std::string mode = argv[1];
    // umockdev redirects /dev and /sys for a simulated pad: start again inside it.
    bool wantsPad = mode == "latency-pad";
    for (int k = 2; k < argc && std::string(argv[k]) != "--"; ++k) wantsPad = wantsPad || std::string(argv[k]) == "--pad";
    if (wantsPad && !UnderUmockdev()) {
        std::vector<char*> args{const_cast<char*>("umockdev-wrapper")};
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        args.push_back(self.data());
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        execvp(args[0], args.data());
        Fail("cannot start umockdev-wrapper (Debian package umockdev)");
    }
    Options o;
    int i = 2;
    if (mode == "close-after") {
        if (i >= argc) Fail("close-after needs seconds");
        o.seconds = std::atof(argv[i++]);
    }
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--core") o.core = std::stoi(value());
        else if (a == "--samples") o.samples = std::stoi(value());
        else if (a == "--repeat") o.repeat = std::stoi(value());
        else if (a == "--counter-lib") o.counterLib = value();
        else if (a == "--device-dir") o.deviceDir = value();
        else if (a == "--seconds") o.seconds = std::stod(value());
        else if (a == "--pad") o.pad = true;
        else if (a == "--") { ++i; break; }
        else break;
    }
    o.command.assign(argv + i, argv + argc);
    if (o.command.empty()) Fail("no command to run");

    if (mode == "latency-keys") return LatencyKeys(o);
    if (mode == "latency-pad") return LatencyPad(o);
    if (mode == "startup") return Startup(o);
    if (mode == "rate") return Rate(o);
    if (mode == "close-after") return CloseAfter(o);
    Fail("unknown measurement " + mode);
}
