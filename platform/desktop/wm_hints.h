// SPDX-License-Identifier: MIT
// What the window manager is told and asked about a window, on the toolkit's
// own xcb connection: Qt 6 has no call for these. Each does nothing where the
// connection is null (the window is not on X).
#pragma once

#include "platform/back_end.h"  // below the seams only

#include <xcb/xcb.h>

#include <optional>

namespace desktop {

// The frame a window manager puts around a window, in pixels.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A point on the root window, in pixels.
struct Point {
    int x = 0, y = 0;
};

// Keeps a window that is not mapped yet off the task bar and the pager.
void KeepOutOfTaskbar(xcb_connection_t* c, xcb_window_t window);

// Tells the window manager that a window not mapped yet is a dialog.
void MarkAsDialog(xcb_connection_t* c, xcb_window_t window);

// Takes the resize handle and the resize function out of a fixed frame.
void DropResizeFromFrame(xcb_connection_t* c, xcb_window_t window);

// Whether something activates windows: a window manager runs (always true off X).
bool WindowManagerRunning(xcb_connection_t* c, xcb_window_t window);

// Asks the X server for a timestamp for the toolkit, which reads it from the
// PropertyNotify this brings: a zero-length append to a property of the
// window, the usual way to get one. The property goes again with the ask.
class TimestampAsk {
public:
    TimestampAsk(xcb_connection_t* c, xcb_window_t window);
    ~TimestampAsk();
    TimestampAsk(const TimestampAsk&) = delete;
    TimestampAsk& operator=(const TimestampAsk&) = delete;

    // Whether `event` (an xcb event the toolkit reads) brings the timestamp.
    bool BroughtBy(const void* event) const;

private:
    xcb_connection_t* c_;
    xcb_window_t window_;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

// How long a window manager that offers to tell which frame it will put around
// the window gets to answer, and how long the timestamp may take; either
// normally comes in a few milliseconds.
inline constexpr int FrameExtentsGuardMs = 1000;

// The frame the window manager will put around the window, asked before it is
// mapped; nothing where no manager offers to answer or it does not answer in
// good time.
std::optional<Frame> RequestFrameExtents(xcb_connection_t* c, xcb_window_t window);

// The frame the window manager announced on a window just mapped, once it
// does; nothing where it does not in good time, or off X. Where the manager
// answered beforehand with none, only a frame that is not none ends the wait
// before it runs out: a manager that answers so and frames no window costs the
// whole wait.
std::optional<Frame> WaitForFrameAfterMapping(xcb_connection_t* c, xcb_window_t window, bool answeredNone);

// Where the window's client area lies on the root; none off X or for a window
// that is gone.
std::optional<Point> ClientOrigin(xcb_connection_t* c, xcb_window_t window);

// How long a manager gets to carry out a move of a window it manages: mutter 48
// was seen to take 2-8 ms, once 65.
inline constexpr int MoveGuardMs = 500;

// Waits until the client area is no longer at `from`, a manager carrying out a
// move of a mapped window in its own time; false when it did not in good time.
bool WaitUntilMovedFrom(xcb_connection_t* c, xcb_window_t window, Point from);

}  // namespace desktop
