// SPDX-License-Identifier: MIT
// The icon file reader on arbitrary bytes: it must stay within them, give each
// bitmap image exactly its pixels, hand a PNG image on as bytes of the input,
// and say why exactly when it read nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/icon_file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "icon_file_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string why;
    const auto images = forms::ReadIconFile(bytes, why);
    if (images.empty() == why.empty()) Fail("a reason without a failure, or a failure without one");
    for (const forms::IconImage& image : images) {
        if (!image.png.empty()) {
            if (!image.argb.empty()) Fail("a PNG image with pixels");
            if (image.png.data() < data || image.png.data() + image.png.size() > data + size)
                Fail("a PNG image outside the file");
            continue;
        }
        if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256) Fail("a size out of range");
        if (image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
            Fail("pixels and size disagree");
    }
    return 0;
}
