// SPDX-License-Identifier: MIT
// The real program under a window manager on a private Xvfb, as on an X11
// desktop: where the frame puts the window, what the manager offers to do with
// it, minimising and full screen, Alt+F4, and keys whatever window has the
// focus. The manager is openbox, or the command in $QV_WINDOW_MANAGER (xfwm4,
// kwin_x11: run those inside scripts/with-session), or, with
// QV_WINDOW_MANAGER=running, the one the session already runs
// (scripts/with-gnome-shell-x11).
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_on_x.h"

namespace {

using namespace e2e;

class WindowManager : public ProgramOnX {
protected:
    static void SetUpTestSuite() {
        std::vector<std::string> command{"/usr/bin/openbox"};
        if (const char* named = std::getenv("QV_WINDOW_MANAGER"); named != nullptr && *named != '\0') {
            command.clear();
            std::istringstream words(named);
            for (std::string word; words >> word;) command.push_back(word);
        }
        if (command != std::vector<std::string>{"running"}) manager_ = new Program(command);
        XConnection x;
        const Atom selection = x.Intern("WM_S0");
        ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(x.Get(), selection) != None; }))
            << command[0] << " did not start:\n"
            << (manager_ != nullptr ? manager_->Stderr() : "");
        // Managers own the selection before they frame windows, and one
        // mapped meanwhile may stay unframed (xfwm4 reads its settings
        // first): a window of ours, mapped again until it is framed, shows
        // when the manager is ready.
        const Window probe = XCreateSimpleWindow(x.Get(), x.Root(), 0, 0, 50, 50, 0, 0, 0);
        auto framed = [&] {
            Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(x.Get(), probe, &root, &parent, &children, &count) == 0) return false;
            if (children != nullptr) XFree(children);
            return parent != root;
        };
        EXPECT_TRUE(WaitUntil([&] {
            XUnmapWindow(x.Get(), probe);
            XMapWindow(x.Get(), probe);
            XSync(x.Get(), False);
            return WaitUntil(framed, std::chrono::milliseconds(500));
        })) << command[0]
            << " framed no window:\n"
            << (manager_ != nullptr ? manager_->Stderr() : "");
        XDestroyWindow(x.Get(), probe);
        XSync(x.Get(), False);
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
    }

    void SetUp() override {
        ProgramOnX::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
        // The manager frames the window and then announces the frame, title
        // bar and all; some first say there is none (mutter 48).
        ASSERT_TRUE(WaitUntil([&] { return Extents().size() == 4 && Extents()[2] > 0; }))
            << "the manager announced no frame";
    }

    // left, right, top, bottom
    std::vector<unsigned long> Extents() const { return x_.Cardinals(window_, "_NET_FRAME_EXTENTS"); }

    bool Viewable() const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x_.Get(), window_, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // The keyboard focus is on the window or on one of its own.
    bool Focused() const {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(x_.Get(), &focus, &revert);
        while (focus != None && focus != PointerRoot && focus != window_ && focus != x_.Root()) {
            Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(x_.Get(), focus, &root, &parent, &children, &count) == 0) return false;
            if (children != nullptr) XFree(children);
            focus = parent;
        }
        return focus == window_;
    }

    bool InState(const char* state) const {
        const std::vector<unsigned long> states = x_.Cardinals(window_, "_NET_WM_STATE");
        return std::count(states.begin(), states.end(), x_.Intern(state)) > 0;
    }

    // What a pager or a task bar sends to the root window about a client.
    void SendToRoot(const char* message, std::array<long, 3> data) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = x_.Intern(message);
        event.xclient.format = 32;
        std::copy(data.begin(), data.end(), event.xclient.data.l);
        XSendEvent(x_.Get(), x_.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x_.Get());
    }

    static Program* manager_;
};

Program* WindowManager::manager_ = nullptr;

// The rule centres the outer rectangle, frame and title bar included, and
// lifts it 200 twips; the manager keeps the position the program asked for.
TEST_F(WindowManager, OuterRectangleIsPlacedByTheRule) {
    const std::vector<unsigned long> e = Extents();
    const Place rule =
        RulePlace(ClientWidth + static_cast<int>(e[0] + e[1]), ClientHeight + static_cast<int>(e[2] + e[3]));
    int x = 0, y = 0;
    ASSERT_TRUE(x_.ToRoot(window_, 0, 0, x, y));
    EXPECT_NEAR(x - static_cast<int>(e[0]), rule.left, 1.0);
    EXPECT_NEAR(y - static_cast<int>(e[2]), rule.top, 1.0);
}

TEST_F(WindowManager, OffersNeitherMaximiseNorResize) {
    const std::vector<unsigned long> allowed = x_.Cardinals(window_, "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_FALSE(allowed.empty()) << "the manager announced no allowed actions";
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_EQ(std::count(allowed.begin(), allowed.end(), x_.Intern(action)), 0) << action << " is allowed";
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), x_.Intern("_NET_WM_ACTION_CLOSE")), 1);
}

// A request about the window's state, sent to the root window as a pager or
// the frame's buttons send it.
struct StateRequest {
    const char* what;
    const char* message;
    std::array<long, 3> data;
};
const StateRequest Iconify{"an iconify request", "WM_CHANGE_STATE", {IconicState, 0, 0}};

// openbox offers to minimise every dialog; with no task-bar button to come
// back from, the window shows itself again at once.
TEST_F(WindowManager, MinimisedOrHiddenItIsBackOnTheScreenASecondLater) {
    const StateRequest cases[] = {
        Iconify,
        {"a hide request", "_NET_WM_STATE", {1 /* add */, static_cast<long>(x_.Intern("_NET_WM_STATE_HIDDEN")), 0}},
    };
    for (const StateRequest& c : cases) {
        SCOPED_TRACE(c.what);
        SendToRoot(c.message, c.data);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(Viewable()) << "the window is off the screen";
        ASSERT_NO_FATAL_FAILURE(ExpectLamps(0)) << "the window is not painted";
    }
}

// Minimised from the frame's button, or made full screen from the window menu
// or a shortcut, the window is soon back as it was: on the screen at its size,
// with the keyboard focus (Esc ends it), and its lamps follow the keys.
TEST_F(WindowManager, MinimisedOrMadeFullScreenItComesBackAtItsSizeWithTheFocus) {
    const StateRequest cases[] = {
        Iconify,
        {"a full-screen request",
         "_NET_WM_STATE",
         {1 /* add */, static_cast<long>(x_.Intern("_NET_WM_STATE_FULLSCREEN")), 0}},
    };
    ASSERT_TRUE(WaitUntil([&] { return Focused(); })) << "the new window has no focus";
    for (const StateRequest& c : cases) {
        SCOPED_TRACE(c.what);
        SendToRoot(c.message, c.data);
        // Whatever the manager does first, the window is back within the guard.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(WaitUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(x_.Get(), window_, &a) != 0 && a.map_state == IsViewable &&
                   a.width == ClientWidth && a.height == ClientHeight && !InState("_NET_WM_STATE_FULLSCREEN") &&
                   !InState("_NET_WM_STATE_HIDDEN");
        })) << "the window is not back on the screen at its size";
        EXPECT_TRUE(WaitUntil([&] { return Focused(); })) << "the window did not take the focus back";
        keys_.Press(XK_Right);
        ASSERT_NO_FATAL_FAILURE(ExpectLamps(Lamp(1)));
        keys_.ReleaseAll();
        ASSERT_NO_FATAL_FAILURE(ExpectLamps(0));
    }
    keys_.Press(XK_Escape);
    keys_.ReleaseAll();
    ASSERT_NO_FATAL_FAILURE(ExpectEndsWithStatusZero());
}

// A window with no owner names none: managers that find it named transient
// for a window never mapped log it, and GNOME Shell was seen to fail on it.
TEST_F(WindowManager, IsTransientForNoWindow) {
    Window owner = None;
    EXPECT_EQ(XGetTransientForHint(x_.Get(), window_, &owner), 0) << "transient for " << owner;
    const std::vector<unsigned long> type = x_.Cardinals(window_, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(type, std::vector<unsigned long>{x_.Intern("_NET_WM_WINDOW_TYPE_DIALOG")});
}

// A manager reads the window Qt keeps _NET_WM_USER_TIME on when it names it.
// Named only at the first key, which may be the one that ends the program,
// the name reaches the manager as the window goes: GNOME Shell then fails on
// the window it can no longer watch, and ends (scripts/gnome-shell-cycles).
TEST_F(WindowManager, NamesItsUserTimeWindowBeforeAnyKey) {
    const std::vector<unsigned long> supported = x_.Cardinals(x_.Root(), "_NET_SUPPORTED");
    if (std::count(supported.begin(), supported.end(), x_.Intern("_NET_WM_USER_TIME_WINDOW")) == 0)
        GTEST_SKIP() << "the manager does not read a user-time window";
    EXPECT_EQ(x_.Cardinals(window_, "_NET_WM_USER_TIME_WINDOW").size(), 1u);
}

TEST_F(WindowManager, AltF4Ends) {
    keys_.Press(XK_Alt_L);
    keys_.Press(XK_F4);
    ASSERT_NO_FATAL_FAILURE(ExpectEndsWithStatusZero());
}

// Keys count whatever window has the focus: the tester's, or another program's.
TEST_F(WindowManager, KeysLightLampsWhicheverWindowHasTheFocus) {
    keys_.Press(XK_Right);
    ASSERT_NO_FATAL_FAILURE(ExpectLamps(Lamp(1)));
    keys_.ReleaseAll();

    const Window other = XCreateSimpleWindow(x_.Get(), x_.Root(), 0, 0, 200, 100, 0, 0, 0xFFFFFF);
    // In the corner, where it covers no lamp: managers that place new windows
    // themselves (xfwm4, KWin) keep a position the user gave.
    XSizeHints where{};
    where.flags = USPosition;
    XSetWMNormalHints(x_.Get(), other, &where);
    XMapWindow(x_.Get(), other);
    XSync(x_.Get(), False);
    ASSERT_TRUE(WaitUntil([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x_.Get(), other, &attributes) != 0 && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(x_.Get(), other, RevertToParent, CurrentTime);
    XSync(x_.Get(), False);
    keys_.Press(XK_z);
    ASSERT_NO_FATAL_FAILURE(ExpectLamps(Lamp(4)));
    keys_.ReleaseAll();
    ASSERT_NO_FATAL_FAILURE(ExpectLamps(0));
    XDestroyWindow(x_.Get(), other);
    XSync(x_.Get(), False);
}

}  // namespace
