// SPDX-License-Identifier: MIT
// The window manager's hints and frame, read and written on the toolkit's xcb connection.
#include "platform/desktop/wm_hints.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop {
namespace {

constexpr std::chrono::milliseconds FrameExtentsGuard{FrameExtentsGuardMs};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
    return atom;
}

// The frame the window carries now, if it carries one. Sizes beyond any screen
// are not a frame.
std::optional<Frame> ReadFrame(xcb_connection_t* c, xcb_window_t w, xcb_atom_t extents) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::array<std::uint32_t, 4> e{};  // left, right, top, bottom
    const bool answered = reply && reply->format == 32 && xcb_get_property_value_length(reply) == sizeof e;
    if (answered) std::memcpy(e.data(), xcb_get_property_value(reply), sizeof e);
    std::free(reply);
    if (!answered || !std::all_of(e.begin(), e.end(), [](std::uint32_t v) { return v < 4096; })) return std::nullopt;
    return Frame{static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3])};
}

// The root window of the window's screen; none for a window that is gone.
xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t w) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t root = tree != nullptr ? tree->root : XCB_NONE;
    std::free(tree);
    return root;
}

std::optional<Point> OriginOn(xcb_connection_t* c, xcb_window_t w, xcb_window_t root) {
    auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (at == nullptr) return std::nullopt;
    const Point origin{at->dst_x, at->dst_y};
    std::free(at);
    return origin;
}

bool IsNone(const Frame& f) { return f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0; }

// The frame is a property of the window, so the wait is a few property reads,
// not events Qt would otherwise read itself. `final` says whether a frame read
// is the one to go by.
template <typename Final>
std::optional<Frame> AwaitFrame(xcb_connection_t* c, xcb_window_t w, Final final) {
    if (c == nullptr) return std::nullopt;
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    const auto deadline = std::chrono::steady_clock::now() + FrameExtentsGuard;
    std::optional<Frame> frame;
    do {
        frame = ReadFrame(c, w, extents);
        if (frame && final(*frame)) return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return frame;
}

}  // namespace

// Qt 6 has no call for it: _NET_WM_STATE on a window that is not mapped yet is
// what the window manager reads when it maps it, and Qt keeps the atoms it finds
// there when it adds its own.
void KeepOutOfTaskbar(xcb_connection_t* c, xcb_window_t w) {
    if (c == nullptr) return;
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = Atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                        atoms.data());
    xcb_flush(c);
}

// Qt marks only windows it makes transient as dialogs: the type alone, on a
// window that is not mapped yet, is what the manager reads when it maps it.
void MarkAsDialog(xcb_connection_t* c, xcb_window_t w) {
    if (c == nullptr) return;
    const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    xcb_flush(c);
}

// Qt asks the window manager for a resize handle and the resize function even
// where minimum and maximum size agree; a fixed frame offers neither.
void DropResizeFromFrame(xcb_connection_t* c, xcb_window_t w) {
    if (c == nullptr) return;
    const xcb_atom_t hints = Atom(c, "_MOTIF_WM_HINTS");
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, hints, hints, 0, 5), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 5 * 4) {
        std::array<std::uint32_t, 5> values{};  // flags, functions, decorations, input mode, status
        std::memcpy(values.data(), xcb_get_property_value(reply), sizeof values);
        constexpr std::uint32_t hasFunctions = 1, hasDecorations = 2;
        constexpr std::uint32_t allFunctions = 1, resizeFunction = 2, allDecorations = 1, resizeHandle = 4;
        if ((values[0] & hasFunctions) && !(values[1] & allFunctions)) values[1] &= ~resizeFunction;
        if ((values[0] & hasDecorations) && !(values[2] & allDecorations)) values[2] &= ~resizeHandle;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, hints, hints, 32, 5, values.data());
        xcb_flush(c);
    }
    std::free(reply);
}

// Whether something on this X server activates windows: a window manager owns
// the manager selection of the window's screen, or announces itself by EWMH.
bool WindowManagerRunning(xcb_connection_t* c, xcb_window_t w) {
    if (c == nullptr) return true;  // other platforms activate shown windows themselves
    const xcb_window_t root = RootOf(c, w);
    if (root == XCB_NONE) return false;

    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && it.data->root != root; xcb_screen_next(&it))
        ++screen;
    const std::string selection = "WM_S" + std::to_string(screen);
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(c, selection.c_str())), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    if (owned) return true;

    // A manager that died leaves the root's property behind; its check window
    // then no longer names itself.
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    auto checkWindow = [&](xcb_window_t on) -> xcb_window_t {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t named = XCB_NONE;
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
        std::free(reply);
        return named;
    };
    const xcb_window_t manager = checkWindow(root);
    return manager != XCB_NONE && checkWindow(manager) == manager;
}

TimestampAsk::TimestampAsk(xcb_connection_t* c, xcb_window_t window) : c_(c), window_(window) {
    if (c_ == nullptr) return;
    property_ = Atom(c_, "_QUORVANE_TIMESTAMP");
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, property_, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(c_);
}

TimestampAsk::~TimestampAsk() {
    if (c_ == nullptr) return;
    xcb_delete_property(c_, window_, property_);
    xcb_flush(c_);
}

bool TimestampAsk::BroughtBy(const void* event) const {
    if ((static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
    return notify->window == window_ && notify->atom == property_;
}

// Asks the window manager, before the window is mapped, which frame it will
// put around it (_NET_REQUEST_FRAME_EXTENTS).
std::optional<Frame> RequestFrameExtents(xcb_connection_t* c, xcb_window_t w) {
    if (c == nullptr || !WindowManagerRunning(c, w)) return std::nullopt;
    const xcb_window_t root = RootOf(c, w);
    if (root == XCB_NONE) return std::nullopt;

    // A manager that will answer says so in the list of what it supports;
    // asking one that will not would only cost the wait.
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    auto* supported = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool answers = false;
    if (supported && supported->type == XCB_ATOM_ATOM && supported->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
        const auto* end = atoms + xcb_get_property_value_length(supported) / 4;
        answers = std::find(atoms, end, request) != end;
    }
    std::free(supported);
    if (!answers) return std::nullopt;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return AwaitFrame(c, w, [](const Frame&) { return true; });
}

// A manager whose frames another client draws (mutter 44 and later) knows the
// frame only once that client has made it, after mapping, and answers with
// none before. mutter 48 was also seen to write none again after mapping, and
// it puts the window into its frame before it knows the frame's size: only the
// frame it announces 10-40 ms later is the one to go by.
std::optional<Frame> WaitForFrameAfterMapping(xcb_connection_t* c, xcb_window_t w, bool answeredNone) {
    return AwaitFrame(c, w, [&](const Frame& f) { return !answeredNone || !IsNone(f); });
}

std::optional<Point> ClientOrigin(xcb_connection_t* c, xcb_window_t w) {
    if (c == nullptr) return std::nullopt;
    const xcb_window_t root = RootOf(c, w);
    return root == XCB_NONE ? std::nullopt : OriginOn(c, w, root);
}

bool WaitUntilMovedFrom(xcb_connection_t* c, xcb_window_t w, Point from) {
    const xcb_window_t root = RootOf(c, w);
    if (root == XCB_NONE) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MoveGuardMs);
    do {
        const std::optional<Point> now = OriginOn(c, w, root);
        if (!now) return false;
        if (now->x != from.x || now->y != from.y) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace desktop
