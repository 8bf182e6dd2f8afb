// SPDX-License-Identifier: MIT
#include "platform/qt/font_check.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace forms::qt {
namespace {

// Kana, kanji and the Japanese punctuation and full-width forms: what a Latin
// font lacks. Arrows and Latin letters are in the common fonts anyway.
bool Japanese(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) ||  // punctuation, hiragana, katakana
           (c >= 0x3400 && c <= 0x4DBF) ||  // kanji, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // kanji
           (c >= 0xFF00 && c <= 0xFFEF);    // full-width and half-width forms
}

}  // namespace

bool JapaneseFontCovers(std::string_view text) {
    FcCharSet* wanted = FcCharSetCreate();
    bool any = false;
    for (const char32_t c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4()) {
        if (!Japanese(c)) continue;
        FcCharSetAddChar(wanted, c);
        any = true;
    }
    bool covered = true;
    if (any) {
        // Fonts that declare Japanese and have every one of these characters.
        FcPattern* pattern = FcPatternCreate();
        FcLangSet* lang = FcLangSetCreate();
        FcLangSetAdd(lang, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, lang);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        covered = fonts != nullptr && fonts->nfont > 0;
        if (fonts != nullptr) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcLangSetDestroy(lang);
        FcPatternDestroy(pattern);
    }
    FcCharSetDestroy(wanted);
    return covered;
}

void WarnIfNoJapaneseFont(const QWidget& window) {
    QString texts = window.windowTitle();
    for (const QLabel* label : window.findChildren<QLabel*>()) texts += label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) texts += button->text();
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) texts += box->title();
    const QByteArray utf8 = texts.toUtf8();
    if (JapaneseFontCovers(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) return;
    std::fputs(
        "quorvane: warning: no installed font has the window's Japanese characters, so they show as boxes "
        "(install fonts-ipafont-gothic or fonts-noto-cjk)\n",
        stderr);
}

}  // namespace forms::qt
