// SPDX-License-Identifier: MIT
// The icon map reader on arbitrary bytes: it must accept exactly the maps the
// format allows (32 pixel rows of 32 known characters; '#' lines skipped; one
// CR before a line end dropped), give each pixel its palette entry, and refuse
// everything else with a message naming the map.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "resources/icon/icon_map.h"

namespace {

constexpr std::string_view kKeys = "kmgonptsGrlybfaw";  // palette order
constexpr std::string_view kName = "map.txt";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "icon_map_fuzz: %s\n", what.c_str());
    std::abort();
}

// The pixel rows by the format's rules, or nothing if the bytes break them.
bool Rows(std::string_view text, std::vector<std::string>& rows) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '#') continue;
        if (line.size() != icon_map::kSize) return false;
        if (line.find_first_not_of(std::string(kKeys) + ".") != std::string::npos) return false;
        rows.push_back(line);
    }
    return rows.size() == icon_map::kSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> rows;
    const bool valid = Rows(text, rows);

    std::istringstream in(text);
    icon_map::Image image{};
    try {
        image = icon_map::ReadMap(in, std::string(kName));
    } catch (const icon_map::Refused& e) {
        if (valid) Fail(std::string("refused a valid map: ") + e.what());
        if (std::string_view(e.what()).substr(0, kName.size()) != kName) Fail("a refusal that names no map");
        return 0;
    }
    if (!valid) Fail("accepted a map the format does not allow");
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char key = rows[y][x];
            const icon_map::Pixel p = image[y][x];
            const bool transparent = key == '.';
            const std::size_t index = transparent ? 0 : kKeys.find(key);
            if (p.transparent != transparent || p.index != index ||
                (!transparent && icon_map::kPalette[index].key != key))
                Fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is not its character");
        }
    }
    return 0;
}
