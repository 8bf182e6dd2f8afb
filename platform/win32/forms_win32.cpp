// SPDX-License-Identifier: MIT
// The window seam on the plain Win32 API. One form at a time: Load builds it
// from its description, Show runs the message loop, and the handlers run from
// window messages. Keys are handled as a dialog handles them (IsDialogMessage):
// Enter presses the default button, Esc the cancel button, Alt+letter the
// button with that access key.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/forms_support.h"

namespace forms {

struct Control {
    std::string name;
    std::int16_t index = NoIndex;
    bool isForm = false;
    ControlKind kind = ControlKind::Label;  // meaningless for the form
    HWND hwnd = nullptr;
    int id = 0;                             // child-window id; WM_COMMAND names the button by it
    std::string caption;                    // as last written, CR LF and all
    std::int32_t backColor = 0;
    bool backColorWritten = false;          // non-shapes keep the system's colour until written
    HBRUSH backBrush = nullptr;
    std::int32_t borderColor = 0;
    std::int16_t shape = 0;
    std::int16_t backStyle = 0;
    bool autoSize = false;
    bool isDefault = false;
    bool isCancel = false;
    std::int16_t tabIndex = NoTabIndex;
    const Picture* picture = nullptr;       // image controls
};

struct Picture {
    HICON icon = nullptr;
    int width = 0, height = 0;
};

}  // namespace forms

namespace forms::win32 {
namespace {

constexpr wchar_t FormClass[] = L"QuorvaneForm";
constexpr wchar_t FrameClass[] = L"QuorvaneFrame";  // a frame's controls live in it
constexpr wchar_t DrawnClass[] = L"QuorvaneDrawn";  // shapes and images, painted by us
constexpr wchar_t OwnerClass[] = L"QuorvaneOwner";  // hidden owner: keeps the form off the task bar
constexpr UINT ActivateMessage = WM_APP + 1;
constexpr int FirstControlId = 100;  // clear of IDOK and IDCANCEL
constexpr int GroupBoxId = 0xFFFF;   // the frames' drawn edges: never a target
constexpr int FontPoints = 9;        // the platform's usual UI text size

struct Runtime {
    HINSTANCE instance = nullptr;
    bool started = false;
    Handlers handlers;
    HWND owner = nullptr;
    HWND form = nullptr;
    std::vector<std::unique_ptr<Control>> controls;  // the form first, then its controls in creation order
    std::unique_ptr<Picture> icon;
    HICON smallIcon = nullptr;
    HFONT font = nullptr;
    int dpiX = 96, dpiY = 96;
    bool activateQueued = false;
    HWND focus = nullptr;  // the control that gets the focus back when the form is activated
};

// Never destroyed: End() skips destructors.
Runtime& State() {
    static Runtime* const runtime = new Runtime;
    return *runtime;
}

int PixelsX(double twips) { return support::Pixels(twips, State().dpiX); }
int PixelsY(double twips) { return support::Pixels(twips, State().dpiY); }
float TwipsX(int pixels) { return support::Twips(pixels, State().dpiX); }
float TwipsY(int pixels) { return support::Twips(pixels, State().dpiY); }

using support::Describe;
using support::ProgrammingError;

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

Control* ControlOf(HWND hwnd) {
    for (auto& c : State().controls)
        if (c->hwnd == hwnd) return c.get();
    return nullptr;
}

Control* ControlById(int id) {
    for (auto& c : State().controls)
        if (!c->isForm && c->id == id) return c.get();
    return nullptr;
}

Control* FindButton(bool Control::*role) { return support::FindButton(State().controls, role); }

// ---- Fonts ----

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

int CALLBACK NoteFirstJapaneseFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM face) {
    if (font->lfFaceName[0] == L'@') return 1;  // the vertical-writing twin
    *reinterpret_cast<std::wstring*>(face) = font->lfFaceName;
    return 0;
}

// A Japanese UI face that is installed: the platform's own first, then the
// free ones a Wine or older system may have, then any face with Japanese glyphs.
std::wstring JapaneseFace(HDC dc) {
    for (const wchar_t* face : {L"MS UI Gothic", L"Yu Gothic UI", L"Meiryo UI", L"IPAPGothic", L"IPAGothic",
                                L"Noto Sans CJK JP", L"VL PGothic", L"TakaoPGothic"}) {
        LOGFONTW query{};
        query.lfCharSet = DEFAULT_CHARSET;
        std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
        bool found = false;
        EnumFontFamiliesExW(dc, &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
        if (found) return face;
    }
    LOGFONTW query{};
    query.lfCharSet = SHIFTJIS_CHARSET;
    std::wstring face;
    EnumFontFamiliesExW(dc, &query, NoteFirstJapaneseFace, reinterpret_cast<LPARAM>(&face), 0);
    return face;  // empty: the font mapper picks one for the character set
}

HFONT MakeFont() {
    HDC dc = GetDC(nullptr);
    LOGFONTW font{};
    font.lfHeight = -MulDiv(FontPoints, State().dpiY, 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = JapaneseFace(dc);
    std::wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    ReleaseDC(nullptr, dc);
    return CreateFontIndirectW(&font);
}

// ---- The icon ----

std::uint32_t Read16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The image of an icon file nearest `wanted` pixels, drawn at `size` (0: its own).
HICON IconFromFile(std::span<const std::uint8_t> bytes, int wanted, int size, int* width, int* height) {
    if (bytes.size() < 6 || Read16(&bytes[0]) != 0 || Read16(&bytes[2]) != 1) return nullptr;
    const std::size_t count = Read16(&bytes[4]);
    const std::uint8_t* best = nullptr;
    int bestSide = 0;
    for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const std::uint8_t* entry = &bytes[6 + 16 * i];
        const int side = entry[0] == 0 ? 256 : entry[0];
        const std::uint32_t length = Read32(entry + 8), offset = Read32(entry + 12);
        if (offset > bytes.size() || length > bytes.size() - offset || length == 0) continue;
        if (best == nullptr || std::abs(side - wanted) < std::abs(bestSide - wanted)) {
            best = entry;
            bestSide = side;
        }
    }
    if (best == nullptr) return nullptr;
    const int w = best[0] == 0 ? 256 : best[0], h = best[1] == 0 ? 256 : best[1];
    if (width != nullptr) *width = size ? size : w;
    if (height != nullptr) *height = size ? size : h;
    // The call only reads the image, whatever its parameter's type says.
    auto* image = const_cast<std::uint8_t*>(&bytes[Read32(best + 12)]);
    return CreateIconFromResourceEx(image, Read32(best + 8), TRUE, 0x00030000, size ? size : w, size ? size : h,
                                    LR_DEFAULTCOLOR);
}

void LoadIcon(std::span<const std::uint8_t> bytes) {
    Runtime& rt = State();
    if (rt.icon && rt.icon->icon) DestroyIcon(rt.icon->icon);
    if (rt.smallIcon) DestroyIcon(rt.smallIcon);
    rt.icon.reset();
    rt.smallIcon = nullptr;
    if (bytes.empty()) return;
    auto picture = std::make_unique<Picture>();
    // The picture is the image nearest 32 x 32, the standard icon size.
    picture->icon = IconFromFile(bytes, 32, 0, &picture->width, &picture->height);
    if (picture->icon == nullptr) {
        std::fputs("quorvane: the window icon cannot be read\n", stderr);
        return;
    }
    const int small = GetSystemMetrics(SM_CXSMICON);
    rt.smallIcon = IconFromFile(bytes, small, small, nullptr, nullptr);
    rt.icon = std::move(picture);
}

// ---- Painting our own controls ----

COLORREF Colour(std::int32_t bgr) { return static_cast<COLORREF>(bgr) & 0x00FFFFFFu; }

// What shows behind a drawn control: its container's colour.
COLORREF BackgroundOf(HWND container) {
    const Control* c = ControlOf(container);
    return c != nullptr && c->backColorWritten ? Colour(c->backColor) : GetSysColor(COLOR_BTNFACE);
}

void PaintShape(HDC dc, const Control& c, RECT box) {
    const int shape = c.shape;
    if (shape == 1 || shape == 3 || shape == 5) {  // square, circle, rounded square: centred, the smaller side
        const int side = std::min(box.right - box.left, box.bottom - box.top);
        const int left = box.left + (box.right - box.left - side) / 2;
        const int top = box.top + (box.bottom - box.top - side) / 2;
        box = {left, top, left + side, top + side};
    }
    HPEN pen = CreatePen(PS_INSIDEFRAME, 1, Colour(c.borderColor));
    HBRUSH brush = c.backStyle == 1 ? CreateSolidBrush(Colour(c.backColor)) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    switch (shape) {
        case 2:
        case 3: Ellipse(dc, box.left, box.top, box.right, box.bottom); break;
        case 4:
        case 5: {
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
                if (c->kind == ControlKind::Shape) PaintShape(dc, *c, box);
                // Shown at its own size in the control's top-left corner.
                if (c->kind == ControlKind::Image && c->picture && c->picture->icon)
                    DrawIconEx(dc, 0, 0, c->picture->icon, c->picture->width, c->picture->height, 0, nullptr,
                               DI_NORMAL);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// ---- The form and its frames ----

void QueueActivate() {
    Runtime& rt = State();
    if (rt.activateQueued || rt.form == nullptr) return;
    rt.activateQueued = true;
    // Activate may never return (it can run the program's own loop): call it
    // from the top of the message loop, not from inside the message that caused it.
    PostMessageW(rt.form, ActivateMessage, 0, 0);
}

void PressButton(Control* button) {
    if (button == nullptr || !IsWindowEnabled(button->hwnd)) return;
    if (State().handlers.click) State().handlers.click(button->name, button->index);
}

// Every way of closing arrives here: the frame's close button, Alt+F4, the
// system menu, a shutdown, and Unload.
void Close() {
    std::int16_t cancel = 0;
    if (State().handlers.unload) State().handlers.unload(cancel);
    if (cancel != 0) return;
    End();  // the program's only window is going
}

// Messages for the form and for frames (whose child buttons report to them).
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Runtime& rt = State();
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == IDOK) {
                PressButton(FindButton(&Control::isDefault));
            } else if (id == IDCANCEL) {
                PressButton(FindButton(&Control::isCancel));
            } else if (code == BN_CLICKED) {
                Control* c = ControlById(id);
                if (c != nullptr && c->kind == ControlKind::CommandButton) PressButton(c);
            }
            return 0;
        }
        case WM_SETFONT: return 0;  // every window of the form has the one font
        case WM_GETFONT: return reinterpret_cast<LRESULT>(rt.font);
        case DM_GETDEFID: {
            const Control* button = FindButton(&Control::isDefault);
            return button != nullptr ? MAKELRESULT(button->id, DC_HASDEFID) : 0;
        }
        case WM_CTLCOLORSTATIC: {
            Control* c = ControlOf(reinterpret_cast<HWND>(lParam));
            if (c == nullptr || !c->backColorWritten) break;
            SetBkColor(reinterpret_cast<HDC>(wParam), Colour(c->backColor));
            return reinterpret_cast<LRESULT>(c->backBrush);
        }
        case WM_ERASEBKGND: {
            const Control* c = ControlOf(hwnd);
            if (c == nullptr || !c->backColorWritten) break;
            RECT box;
            GetClientRect(hwnd, &box);
            FillRect(reinterpret_cast<HDC>(wParam), &box, c->backBrush);
            return 1;
        }
        case WM_ACTIVATE:
            if (hwnd != rt.form) break;
            if (LOWORD(wParam) == WA_INACTIVE) {
                // Like a dialog: the focused control gets the focus back later.
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(hwnd, focus)) rt.focus = focus;
            } else {
                if (rt.focus != nullptr) SetFocus(rt.focus);
                QueueActivate();
            }
            return 0;
        case ActivateMessage:
            if (hwnd == rt.form && rt.handlers.activate) rt.handlers.activate();
            return 0;
        case WM_CLOSE:
            if (hwnd != rt.form) break;
            Close();
            return 0;
        case WM_QUERYENDSESSION: return TRUE;
        case WM_ENDSESSION:
            if (hwnd == rt.form && wParam) {
                std::int16_t cancel = 0;  // the session ends whatever the answer
                if (rt.handlers.unload) rt.handlers.unload(cancel);
                End();
            }
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterClasses() {
    Runtime& rt = State();
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = ContainerProc;
    form.hInstance = rt.instance;
    form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = FormClass;
    WNDCLASSEXW frame = form;
    frame.lpszClassName = FrameClass;
    WNDCLASSEXW drawn = form;
    drawn.lpfnWndProc = DrawnProc;
    drawn.hbrBackground = nullptr;
    drawn.lpszClassName = DrawnClass;
    WNDCLASSEXW owner{};
    owner.cbSize = sizeof owner;
    owner.lpfnWndProc = DefWindowProcW;
    owner.hInstance = rt.instance;
    owner.lpszClassName = OwnerClass;
    return RegisterClassExW(&form) && RegisterClassExW(&frame) && RegisterClassExW(&drawn) &&
           RegisterClassExW(&owner);
}

// Twips follow the screen's real resolution, not a scaled 96 dpi.
void UseSystemResolution() {
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        using SetAware = BOOL(WINAPI*)();
        if (FARPROC proc = GetProcAddress(user32, "SetProcessDPIAware"))
            reinterpret_cast<SetAware>(reinterpret_cast<void (*)()>(proc))();
    }
    HDC dc = GetDC(nullptr);
    State().dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    State().dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
}

bool Start() {
    Runtime& rt = State();
    if (rt.started) return true;
    rt.instance = GetModuleHandleW(nullptr);
    UseSystemResolution();
    if (!RegisterClasses()) {
        std::fprintf(stderr, "quorvane: cannot register the window classes (error %lu)\n", GetLastError());
        return false;
    }
    rt.font = MakeFont();
    rt.started = true;
    return true;
}

struct FrameStyle {
    DWORD style, exStyle;
};

FrameStyle StyleOf(const FormDescription& form) {
    DWORD style = WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    switch (form.borderStyle) {
        case 0: style |= WS_POPUP; break;
        case 3:  // fixed dialog: title and close only
            style |= WS_CAPTION | WS_SYSMENU;
            exStyle |= WS_EX_DLGMODALFRAME;
            break;
        case 4:
        case 5:
            style |= WS_CAPTION | WS_SYSMENU | (form.borderStyle == 5 ? WS_THICKFRAME : 0);
            exStyle |= WS_EX_TOOLWINDOW;
            break;
        default:
            style |= WS_CAPTION | WS_SYSMENU | (form.borderStyle == 2 ? WS_THICKFRAME : 0);
            if (form.minButton) style |= WS_MINIMIZEBOX;
            if (form.maxButton) style |= WS_MAXIMIZEBOX;
            break;
    }
    return {style, exStyle};
}

HWND Container(std::string_view container, const FormDescription& form) {
    if (container == form.name) return State().form;
    for (auto& c : State().controls)
        if (!c->isForm && c->kind == ControlKind::Frame && c->name == container) return c->hwnd;
    ProgrammingError("\"" + std::string(container) + "\" is not a frame of " + std::string(form.name) +
                     " created before the controls it holds");
}

void SetFont(HWND hwnd) { SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(State().font), FALSE); }

// A label sized to its text.
void FitToText(const Control& c) {
    const std::wstring text = Wide(c.caption);
    HDC dc = GetDC(c.hwnd);
    HGDIOBJ old = SelectObject(dc, State().font);
    RECT box{0, 0, 0, 0};
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &box, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(c.hwnd, dc);
    SetWindowPos(c.hwnd, nullptr, 0, 0, box.right - box.left, box.bottom - box.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MakeWindow(Control& c, const ControlDescription& d, HWND parent) {
    Runtime& rt = State();
    const int x = PixelsX(d.left), y = PixelsY(d.top), w = PixelsX(d.width), h = PixelsY(d.height);
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    auto make = [&](DWORD exStyle, const wchar_t* cls, const std::wstring& text, DWORD style) {
        return CreateWindowExW(exStyle, cls, text.c_str(), child | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), rt.instance, nullptr);
    };
    switch (d.kind) {
        case ControlKind::Frame: {
            // Not WS_CLIPCHILDREN: the group box below covers the whole frame and
            // paints only its edge, so the frame must paint the face colour under it.
            HWND frame = make(WS_EX_CONTROLPARENT, FrameClass, L"", 0);
            // The edge is a real group box at the bottom of the frame's controls.
            HWND box = CreateWindowExW(0, L"BUTTON", Wide(d.caption).c_str(),
                                       WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, w, h, frame,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(GroupBoxId)), rt.instance,
                                       nullptr);
            SetFont(box);
            return frame;
        }
        case ControlKind::Image:
        case ControlKind::Shape: return make(0, DrawnClass, L"", 0);
        case ControlKind::Label: return make(0, L"STATIC", Wide(d.caption), SS_LEFTNOWORDWRAP | SS_NOPREFIX);
        case ControlKind::CommandButton:  // the platform reads "&X" as we do
            return make(0, L"BUTTON", Wide(d.caption), WS_TABSTOP | (d.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    }
    ProgrammingError("control " + Describe(d.name, d.index) + " is of an unknown kind");
}

void DestroyForm() {
    Runtime& rt = State();
    // A window replaced by another Load goes without Unload, as it came without Show.
    if (rt.form) DestroyWindow(rt.form);
    if (rt.owner) DestroyWindow(rt.owner);
    for (auto& c : rt.controls)
        if (c->backBrush) DeleteObject(c->backBrush);
    rt.form = rt.owner = rt.focus = nullptr;
    rt.controls.clear();
    rt.activateQueued = false;
}

bool Build(const FormDescription& form) {
    Runtime& rt = State();
    const FrameStyle style = StyleOf(form);
    LoadIcon(form.icon);

    if (!form.showInTaskbar) {
        // An owned window gets no task-bar button; its owner is never shown.
        rt.owner = CreateWindowExW(0, OwnerClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                   nullptr, rt.instance, nullptr);
    }
    // The design size is the client area, so nothing near the edges is cut off.
    RECT outer{0, 0, PixelsX(form.width), PixelsY(form.height)};
    AdjustWindowRectEx(&outer, style.style, FALSE, style.exStyle);
    rt.form = CreateWindowExW(style.exStyle, FormClass, Wide(form.caption).c_str(), style.style, PixelsX(form.left),
                              PixelsY(form.top), outer.right - outer.left, outer.bottom - outer.top, rt.owner,
                              nullptr, rt.instance, nullptr);
    if (rt.form == nullptr) {
        std::fprintf(stderr, "quorvane: cannot create the window (error %lu)\n", GetLastError());
        return false;
    }
    if (rt.icon) {
        SendMessageW(rt.form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(rt.icon->icon));
        SendMessageW(rt.form, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(rt.smallIcon));
        if (rt.owner) SendMessageW(rt.owner, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(rt.icon->icon));
    }

    auto formControl = std::make_unique<Control>();
    formControl->name = form.name;
    formControl->isForm = true;
    formControl->caption = form.caption;
    formControl->hwnd = rt.form;
    rt.controls.push_back(std::move(formControl));

    int id = FirstControlId;
    for (const ControlDescription& d : form.controls) {
        HWND parent = Container(d.container, form);
        auto c = std::make_unique<Control>();
        c->name = d.name;
        c->index = d.index;
        c->kind = d.kind;
        c->id = id++;
        c->caption = d.caption;
        c->backColor = d.backColor;
        c->borderColor = d.borderColor;
        c->shape = d.shape;
        c->backStyle = d.backStyle;
        c->autoSize = d.autoSize;
        c->isDefault = d.isDefault;
        c->isCancel = d.isCancel;
        c->tabIndex = d.tabIndex;
        c->hwnd = MakeWindow(*c, d, parent);
        if (c->hwnd == nullptr)
            ProgrammingError("cannot create control " + Describe(d.name, d.index) + " (error " +
                             std::to_string(GetLastError()) + ")");
        SetFont(c->hwnd);
        if (d.autoSize && d.kind == ControlKind::Label) FitToText(*c);
        rt.controls.push_back(std::move(c));
    }

    // Frames' edges lie under their controls; the tab order is the z-order.
    for (auto& c : rt.controls)
        if (!c->isForm && c->kind == ControlKind::Frame)
            SetWindowPos(GetDlgItem(c->hwnd, GroupBoxId), HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<Control*> tabOrder;
    for (auto& c : rt.controls)
        if (!c->isForm && c->kind == ControlKind::CommandButton && c->tabIndex != NoTabIndex) tabOrder.push_back(c.get());
    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](const Control* a, const Control* b) { return a->tabIndex < b->tabIndex; });
    HWND after = HWND_TOP;
    for (Control* c : tabOrder) {
        if (GetParent(c->hwnd) != rt.form) continue;  // a frame's buttons keep their frame's order
        SetWindowPos(c->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = c->hwnd;
    }
    if (!tabOrder.empty()) rt.focus = tabOrder.front()->hwnd;
    return true;
}

// Keys reach the focused control unless the form handles them as a dialog
// does. A plain letter stays a letter: only Alt with it presses a button.
void Dispatch(MSG& msg) {
    HWND form = State().form;
    if (form != nullptr && msg.message != WM_CHAR && IsDialogMessageW(form, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

RECT OuterRect(const Control& c) {
    RECT r;
    GetWindowRect(c.hwnd, &r);
    if (!c.isForm) MapWindowPoints(HWND_DESKTOP, GetParent(c.hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void MoveTo(Control& c, int x, int y) {
    SetWindowPos(c.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace
}  // namespace forms::win32

namespace forms {

using win32::State;

bool Load(const FormDescription& form, const Handlers& handlers, int&, char**) {
    if (!win32::Start()) return false;
    win32::DestroyForm();
    State().handlers = handlers;
    if (!win32::Build(form)) return false;
    if (State().handlers.load) State().handlers.load();
    return true;
}

void Show() {
    win32::Runtime& rt = State();
    if (rt.form == nullptr) win32::ProgrammingError("Show before Load");
    ShowWindow(rt.form, SW_SHOWNORMAL);
    UpdateWindow(rt.form);
    if (rt.focus != nullptr) SetFocus(rt.focus);
    // Shown is enough: where the system withholds activation from a program
    // that is not in front, Activate still comes once.
    win32::QueueActivate();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) win32::Dispatch(msg);
    End();  // nothing posts WM_QUIT; should anything, the program still ends here
}

Control& Get(std::string_view name, std::int16_t index) { return support::Find(State().controls, name, index); }

float Left(const Control& form) { return win32::TwipsX(win32::OuterRect(form).left); }
float Top(const Control& form) { return win32::TwipsY(win32::OuterRect(form).top); }
float Width(const Control& form) {
    const RECT r = win32::OuterRect(form);
    return win32::TwipsX(r.right - r.left);
}
float Height(const Control& form) {
    const RECT r = win32::OuterRect(form);
    return win32::TwipsY(r.bottom - r.top);
}
void SetLeft(Control& form, float twips) { win32::MoveTo(form, win32::PixelsX(twips), win32::OuterRect(form).top); }
void SetTop(Control& form, float twips) { win32::MoveTo(form, win32::OuterRect(form).left, win32::PixelsY(twips)); }

std::string Caption(const Control& control) { return control.caption; }

void SetCaption(Control& control, std::string_view text) {
    control.caption = text;
    if (!control.isForm && (control.kind == ControlKind::Image || control.kind == ControlKind::Shape)) return;
    if (!control.isForm && control.kind == ControlKind::Frame) {
        SetWindowTextW(GetDlgItem(control.hwnd, win32::GroupBoxId), win32::Wide(text).c_str());
        return;
    }
    SetWindowTextW(control.hwnd, win32::Wide(text).c_str());
    if (!control.isForm && control.kind == ControlKind::Label && control.autoSize) win32::FitToText(control);
}

const Picture* Icon(const Control&) { return State().icon.get(); }

void SetPicture(Control& image, const Picture* picture) {
    if (image.isForm || image.kind != ControlKind::Image)
        win32::ProgrammingError(image.name + " is not an image control; it shows no picture");
    image.picture = picture;
    InvalidateRect(image.hwnd, nullptr, TRUE);
}

std::int32_t BackColor(const Control& shape) { return shape.backColor; }

// Called several times a pass of the display loop: only what changed is repainted.
void SetBackColor(Control& shape, std::int32_t colour) {
    if (shape.backColor == colour && (shape.backColorWritten || shape.kind == ControlKind::Shape)) return;
    shape.backColor = colour;
    if (!shape.isForm && shape.kind == ControlKind::Shape) {
        InvalidateRect(shape.hwnd, nullptr, FALSE);
        return;
    }
    shape.backColorWritten = true;
    if (shape.backBrush) DeleteObject(shape.backBrush);
    shape.backBrush = CreateSolidBrush(win32::Colour(colour));
    // Drawn controls inside it paint its colour behind them too.
    RedrawWindow(shape.hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

float ScreenWidth() { return win32::TwipsX(GetSystemMetrics(SM_CXSCREEN)); }
float ScreenHeight() { return win32::TwipsY(GetSystemMetrics(SM_CYSCREEN)); }

void DoEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) End();
        win32::Dispatch(msg);
    }
}

void Unload(Control& form) {
    if (!form.isForm) win32::ProgrammingError(form.name + " is a control, not a form: it cannot be unloaded");
    SendMessageW(form.hwnd, WM_CLOSE, 0, 0);
}

void End() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace forms
