// SPDX-License-Identifier: MIT
// The tester window as the Win32 back end builds it in this process, loaded
// (Form_Load has written its texts) but never shown: what can only be measured
// with the window's own font. One `name: value` line each, in UTF-8:
//
//   font: FACE charset N        the face the texts are drawn in
//   missing-glyphs: N TEXT      characters of a text that the face lacks (one line a text with any)
//   label-fit: fits|overflows W x H in W x H TEXT   for every label
//   icon: W x H                 the form's own icon
//
// Run under Wine by scripts/test-windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/utf8.h"
#include "window/form1.h"

namespace {

std::string OneLine(const std::wstring& text) {
    std::string out;
    for (char c : Utf8(text)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::wstring TextOf(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

BOOL CALLBACK Label(HWND hwnd, LPARAM) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    const std::wstring text = TextOf(hwnd);
    if (_wcsicmp(cls, L"Static") != 0 || text.empty()) return TRUE;

    auto* font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    // As a static control draws it: its own line breaks, no wrapping.
    RECT need{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    int missing = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (glyphs[i] == 0xFFFF && text[i] != L'\r' && text[i] != L'\n') ++missing;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);

    RECT have;
    GetClientRect(hwnd, &have);
    const bool fits = need.right <= have.right && need.bottom <= have.bottom;
    std::printf("label-fit: %s %ldx%ld in %ldx%ld %s\n", fits ? "fits" : "overflows", need.right, need.bottom,
                have.right, have.bottom, OneLine(text).c_str());
    if (missing != 0) std::printf("missing-glyphs: %d %s\n", missing, OneLine(text).c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 and LF as they are
    forms::Handlers handlers = Form1::Handlers();
    handlers.activate = nullptr;  // never shown: Load is all this looks at
    if (!forms::Load(Form1::Description(), handlers, argc, argv)) return 1;

    // Our own window: found although it is not shown.
    HWND form = nullptr;
    const DWORD self = GetCurrentProcessId();
    for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w;
         w = FindWindowExW(nullptr, w, nullptr, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == self && TextOf(w) == L"Quorvane 1.1" && GetWindow(w, GW_CHILD) != nullptr) form = w;
    }
    if (form == nullptr) {
        std::fputs("the form was not found\n", stderr);
        return 1;
    }

    auto* font = reinterpret_cast<HFONT>(SendMessageW(form, WM_GETFONT, 0, 0));
    HDC dc = GetDC(form);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);  // the face the font mapper gave, not the one asked for
    const int charset = GetTextCharset(dc);
    SelectObject(dc, old);
    ReleaseDC(form, dc);
    std::printf("font: %s charset %d\n", Utf8(face).c_str(), charset);

    EnumChildWindows(form, Label, 0);

    auto* icon = reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_BIG, 0));
    ICONINFO info{};
    BITMAP bitmap{};
    if (icon != nullptr && GetIconInfo(icon, &info) && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap)) {
        // A mask of an icon without colour bitmap holds both halves, one above the other.
        std::printf("icon: %ldx%ld\n", bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2);
    } else {
        std::puts("icon: none");
    }
    return 0;
}
