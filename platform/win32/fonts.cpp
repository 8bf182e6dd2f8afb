// SPDX-License-Identifier: MIT
// Choosing the form's font, and measuring text in it.
#include "platform/win32/fonts.h"

#include <cwchar>
#include <string>

#include "platform/win32/state.h"

namespace forms::win32 {
namespace {

constexpr int FontPoints = 9;  // the platform's usual UI text size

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

}  // namespace

HFONT MakeFont() {
    HDC dc = GetDC(nullptr);
    LOGFONTW font{};
    font.lfHeight = -MulDiv(FontPoints, static_cast<int>(core::State().dpiY), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = JapaneseFace(dc);
    std::wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    ReleaseDC(nullptr, dc);
    return CreateFontIndirectW(&font);
}

void SetFont(HWND hwnd) { SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(State().font), FALSE); }

void FitToText(const Control& label) {
    const std::wstring text = Wide(label.caption);
    const HWND hwnd = Of(label).hwnd;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, State().font);
    RECT box{0, 0, 0, 0};
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &box, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    SetWindowPos(hwnd, nullptr, 0, 0, box.right - box.left, box.bottom - box.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace forms::win32
