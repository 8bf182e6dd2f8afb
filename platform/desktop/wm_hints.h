// SPDX-License-Identifier: MIT
// What the window manager is told and asked about the form, on Qt's own xcb
// connection: Qt 6 has no call for these. Each does nothing off X.
#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace forms::qt {

// Keeps a window that is not mapped yet off the task bar and the pager.
void KeepOutOfTaskbar(QWidget& window);

// Tells the window manager that a window not mapped yet is a dialog.
void MarkAsDialog(QWidget& window);

// Takes the resize handle and the resize function out of a fixed frame.
void DropResizeFromFrame(QWidget& window);

// Brings Qt a server timestamp before it maps the window, so that it names
// its user-time window then, not at a key that may end the program.
void GetTimestampBeforeMapping(QWidget& window);

// Whether something activates windows: a window manager runs (always true off X).
bool WindowManagerRunning(QWidget& window);

// The frame the window manager will put around the window, asked before it is
// mapped; none where it does not answer in good time.
QMargins RequestFrameExtents(QWidget& window);

// The frame the window manager announced on the window, once it does; none
// where it does not in good time, or off X.
std::optional<QMargins> WaitForFrameExtents(QWidget& window);

}  // namespace forms::qt
