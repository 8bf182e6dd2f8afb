// SPDX-License-Identifier: MIT
// Qt reads text as UTF-8 whatever the locale says: where the locale's
// character set is another, it switches LC_CTYPE itself and warns on standard
// error. The switch is made here first, through the environment that Qt reads.
#include "platform/qt/utf8_locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace forms::qt {

namespace {

bool IsUtf8(const char* codeset) {
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// "de_DE.ISO-8859-1@euro" -> "de_DE.UTF-8": the same language, where that
// locale is installed; else C.UTF-8, which every glibc since 2.35 has built in.
std::string Utf8Form(const char* current) {
    std::string name = current != nullptr ? current : "C";
    name = name.substr(0, name.find_first_of(".@"));
    for (const std::string& candidate : {name + ".UTF-8", std::string("C.UTF-8")})
        if (std::setlocale(LC_CTYPE, candidate.c_str()) != nullptr) return candidate;
    return {};
}

}  // namespace

void UseUtf8Locale() {
    const bool environmentValid = std::setlocale(LC_ALL, "") != nullptr;
    if (environmentValid && IsUtf8(nl_langinfo(CODESET))) return;
    const std::string chosen = Utf8Form(std::setlocale(LC_CTYPE, nullptr));
    if (chosen.empty()) return;  // no UTF-8 locale at all: Qt's own warning is the truth
    // A name that does not load makes the whole of Qt's setlocale(LC_ALL, "")
    // fail, and LC_ALL overrides LC_CTYPE: in both cases only LC_ALL helps.
    const char* all = std::getenv("LC_ALL");
    const bool useAll = !environmentValid || (all != nullptr && *all != '\0');
    setenv(useAll ? "LC_ALL" : "LC_CTYPE", chosen.c_str(), 1);
    std::setlocale(LC_ALL, "");
}

}  // namespace forms::qt
