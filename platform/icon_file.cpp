// SPDX-License-Identifier: MIT
#include "platform/icon_file.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace forms {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The result is false in every case, so a reader can record its reason and fail in one return
// statement.
bool Refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// Reads `n` bytes, lowest first, by folding them in from the highest: 28 00 00 00 gives 0x28, or
// 40. `n` must be at most 4, and the caller must already know that `at + n` lies within `b`, since
// nothing is checked here.
std::uint32_t Le(Bytes b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// One image stored as a bitmap: an info header, a palette for 8 bits a pixel or
// fewer, the colour rows and then the mask rows, both bottom-up, each row
// padded to four bytes. The header gives twice the height (colour and mask).
bool ReadBitmap(Bytes b, IconImage& out, std::string& why) {
    if (b.size() < 40) return Refuse(why, "an image is cut short");
    const std::uint32_t header = Le(b, 0, 4);
    const auto width = static_cast<std::int32_t>(Le(b, 4, 4));
    // Signed, so that a negative height fails the range check below instead of becoming a huge
    // size.
    const auto doubled = static_cast<std::int32_t>(Le(b, 8, 4));
    const std::uint32_t bits = Le(b, 14, 2), compression = Le(b, 16, 4), used = Le(b, 32, 4);
    if (header < 40 || header > b.size()) return Refuse(why, "an image has an unknown header");
    if (width < 1 || width > 256 || doubled < 2 || doubled > 512)
        return Refuse(why, "an image is not 1 to 256 pixels a side");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Refuse(why, "an image has " + std::to_string(bits) + " bits a pixel");
    if (compression != 0) return Refuse(why, "an image is compressed");
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(doubled / 2);
    // A count of zero, or one too large for the depth, means a full palette: at 4 bits a pixel,
    // both 0 and 20 give 16 colours.
    const std::size_t colours = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : (1u << bits)) : 0;
    const std::size_t palette = header, pixels = palette + 4 * colours;
    // Rounds the row's bits up to whole 32-bit units: 17 pixels at 4 bits are 68 bits, so 3 units
    // or 12 bytes, with a mask row of 4 bytes.
    const std::size_t stride = (w * bits + 31) / 32 * 4, maskStride = (w + 31) / 32 * 4;
    const std::size_t mask = pixels + stride * h;
    // A 32-bit image carries its own alpha and may come without a mask.
    const bool hasMask = mask + maskStride * h <= b.size();
    // The loops below index without checks and rely on this one; the palette lies before the
    // pixels, so it is covered too.
    if (mask > b.size() || (bits != 32 && !hasMask)) return Refuse(why, "an image is cut short");

    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.argb.assign(w * h, 0);
    bool anyAlpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t row = pixels + (h - 1 - y) * stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t& p = out.argb[y * w + x];
            if (bits <= 8) {
                const std::size_t bit = x * bits;
                // The leftmost pixel sits in a byte's highest bits: at 4 bits, x = 3 starts at bit
                // 12, so byte 1 is shifted by 0 and its low half is taken.
                const unsigned index = (b[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past a short palette shows black, as the platforms show it.
                p = 0xFF000000u | (index < colours ? Le(b, palette + 4 * index, 3) : 0u);
            } else {
                const std::size_t at = row + x * (bits / 8);
                p = Le(b, at, 3) | (bits == 32 ? Le(b, at + 3, 1) << 24 : 0xFF000000u);
                anyAlpha = anyAlpha || (bits == 32 && p >> 24 != 0);
            }
        }
    }
    // A 32-bit image all of whose alpha is zero was made for the mask alone.
    const bool useMask = hasMask && (bits != 32 || !anyAlpha);
    // Must come before the mask is applied, or the pixels it clears would turn opaque again.
    if (bits == 32 && !anyAlpha)
        for (std::uint32_t& p : out.argb) p |= 0xFF000000u;
    if (useMask)
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t row = mask + (h - 1 - y) * maskStride;
            for (std::size_t x = 0; x < w; ++x)
                if ((b[row + x / 8] >> (7 - x % 8)) & 1u) out.argb[y * w + x] = 0;
        }
    return true;
}

}  // namespace

// Images that hold PNG data point into `bytes`, which must outlive them.
std::vector<IconImage> ReadIconFile(std::span<const std::uint8_t> bytes, std::string& why) {
    std::vector<IconImage> images;
    why.clear();
    if (bytes.size() < 6 || Le(bytes, 0, 2) != 0 || Le(bytes, 2, 2) != 1) {
        why = "not an icon file";
        return images;
    }
    const std::size_t count = Le(bytes, 4, 2);
    if (count == 0) why = "the icon file holds no image";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        if (entry + 16 > bytes.size()) {
            why = "the icon file's directory is cut short";
            break;
        }
        const std::size_t length = Le(bytes, entry + 8, 4), offset = Le(bytes, entry + 12, 4);
        // Subtracting after the first test avoids `offset + length`, which could wrap where size_t
        // has 32 bits.
        if (offset > bytes.size() || length > bytes.size() - offset) {
            why = "an image lies past the end of the icon file";
            break;
        }
        const Bytes data = bytes.subspan(offset, length);
        static constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        IconImage image;
        if (data.size() >= 8 && std::equal(data.begin(), data.begin() + 8, pngSignature)) {
            // Width and height stay 0 here; the caller learns them by decoding.
            image.png = data;
        } else if (!ReadBitmap(data, image, why)) {
            break;
        }
        images.push_back(std::move(image));
    }
    // A failure after at least one good image is dropped, so `why` is set only when the result is
    // empty.
    if (!images.empty()) why.clear();
    return images;
}

}  // namespace forms
