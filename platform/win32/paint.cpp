// SPDX-License-Identifier: MIT
// Painting our own controls: shapes and images.
#include "platform/win32/paint.h"

#include <algorithm>

#include "platform/win32/state.h"

namespace forms::win32 {
namespace {

// What shows behind a drawn control: its container's colour.
COLORREF BackgroundOf(HWND container) {
    const Control* c = ControlOf(container);
    return c != nullptr && c->backColorWritten ? Colour(c->backColor) : GetSysColor(COLOR_BTNFACE);
}

void PaintShape(HDC dc, const Control& c, RECT box) {
    const Shape shape = c.shape;
    if (shape == Shape::Square || shape == Shape::Circle || shape == Shape::RoundedSquare) {
        const int side = std::min(box.right - box.left, box.bottom - box.top);  // centred, the smaller side
        const int left = box.left + (box.right - box.left - side) / 2;
        const int top = box.top + (box.bottom - box.top - side) / 2;
        box = {left, top, left + side, top + side};
    }
    HPEN pen = CreatePen(PS_INSIDEFRAME, 1, Colour(c.borderColor));
    HBRUSH brush = c.backStyle == BackStyle::Opaque ? CreateSolidBrush(Colour(c.backColor)) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    switch (shape) {
        case Shape::Oval:
        case Shape::Circle: Ellipse(dc, box.left, box.top, box.right, box.bottom); break;
        case Shape::RoundedRectangle:
        case Shape::RoundedSquare: {
            const int radius = std::min(box.right - box.left, box.bottom - box.top) / 3;
            RoundRect(dc, box.left, box.top, box.right, box.bottom, radius, radius);
            break;
        }
        default: Rectangle(dc, box.left, box.top, box.right, box.bottom); break;
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (brush) DeleteObject(brush);
}

}  // namespace

LRESULT CALLBACK DrawnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST: return HTTRANSPARENT;  // a drawing, not a target
        case WM_ERASEBKGND: return 1;             // WM_PAINT covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT box;
            GetClientRect(hwnd, &box);
            HBRUSH background = CreateSolidBrush(BackgroundOf(GetParent(hwnd)));
            FillRect(dc, &box, background);
            DeleteObject(background);
            if (const Control* c = ControlOf(hwnd)) {
                if (c->Is(ControlKind::Shape)) PaintShape(dc, *c, box);
                // Shown at its own size in the control's top-left corner.
                if (c->Is(ControlKind::Image) && c->picture && c->picture->icon)
                    DrawIconEx(dc, 0, 0, c->picture->icon, c->picture->width, c->picture->height, 0, nullptr,
                               DI_NORMAL);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace forms::win32
