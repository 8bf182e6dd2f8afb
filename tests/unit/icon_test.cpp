// SPDX-License-Identifier: MIT
// The program icon: the .ico that make_icon builds from the character map,
// decoded here by hand and compared with the map, and make_icon's refusal of
// malformed maps.
#include "resources/icon/quorvane_icon.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 32;
// 6 header, 16 directory entry, 40 bitmap header, 64 palette, 512 colour and 128 mask bytes.
constexpr std::size_t kFileBytes = 766;
// Byte 62, right after the icon header, its one directory entry and the bitmap header.
constexpr std::size_t kPaletteAt = 6 + 16 + 40;
// Sixteen palette entries of 4 bytes each come first, so the pixels start at 126.
constexpr std::size_t kPixelsAt = kPaletteAt + 64;
// 32 rows of 16 bytes, two pixels to a byte, put the mask at 638. Its 32 rows of 4 bytes end
// exactly at 766.
constexpr std::size_t kMaskAt = kPixelsAt + 512;
// The map's letters in palette order: the position is the colour index.
constexpr std::string_view kKeys = "kmgonptsGrlybfaw";

// A file that cannot be opened gives an empty vector, which the size check in SetUp then reports.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pixel rows of the map, comments left out.
std::vector<std::string> ReadMap(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        // Lets a map with CRLF line ends compare equal to one with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A blank line is kept as an empty row, so a stray one shows up in the row count instead
        // of vanishing.
        if (line.empty() || line.front() != '#') rows.push_back(line);
    }
    return rows;
}

// Reads a little-endian number from its highest byte down: E8 02 00 00 gives 0x2E8, or 744. An
// offset past the end makes at() throw, which fails the test instead of reading stray memory.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// The two are separate because a transparent pixel still has a colour index stored in the file.
struct Decoded {
    int index;
    bool transparent;
};

// Pixel (x, y), y counted from the top, out of the bottom-up bitmaps.
Decoded PixelAt(const std::vector<std::uint8_t>& ico, int x, int y) {
    // The bottom row is stored first, so y 0 is row 31. For x 5, y 2 the row is 29: the colour
    // byte is 126 + 29 * 16 + 2 = 592 and the mask byte 638 + 29 * 4 + 0 = 754.
    const auto row = static_cast<std::size_t>(kSize - 1 - y);
    const auto col = static_cast<std::size_t>(x);
    const std::uint8_t pair = ico.at(kPixelsAt + row * 16 + col / 2);
    const std::uint8_t mask = ico.at(kMaskAt + row * 4 + col / 8);
    // The left pixel of a pair is in the high four bits, and the leftmost of eight mask pixels in
    // bit 7. For x 5 that means the low four bits and mask bit 2.
    return {x % 2 == 0 ? pair >> 4 : pair & 0x0F, ((mask >> (7 - col % 8)) & 1) != 0};
}

class IconFile : public ::testing::Test {
protected:
    void SetUp() override {
        ico = ReadBytes(QV_ICON_FILE);
        // A fatal failure here keeps the test body from running, so the fixed offsets are not
        // applied to a file of another size.
        ASSERT_EQ(ico.size(), kFileBytes) << QV_ICON_FILE;
    }
    std::vector<std::uint8_t> ico;
};

TEST_F(IconFile, HeaderDirectoryAndBitmapHeader) {
    struct Field {
        const char* what;
        std::size_t at;
        int bytes;
        std::uint32_t want;
    };
    // The image size of 744 covers everything after the directory: 40 + 64 + 512 + 128. It starts
    // at 22, after the 6-byte header and the single 16-byte entry.
    const Field fields[] = {
        {"reserved", 0, 2, 0},          {"type icon", 2, 2, 1},
        {"image count", 4, 2, 1},       {"entry width", 6, 1, 32},
        {"entry height", 7, 1, 32},     {"entry colours", 8, 1, 16},
        {"entry reserved", 9, 1, 0},    {"entry planes", 10, 2, 1},
        {"entry bit count", 12, 2, 4},  {"entry image bytes", 14, 4, 744},
        {"entry offset", 18, 4, 22},    {"info size", 22, 4, 40},
        {"info width", 26, 4, 32},      {"info height, colour + mask", 30, 4, 64},
        {"info planes", 34, 2, 1},      {"info bit count", 36, 2, 4},
        {"info compression", 38, 4, 0},
    };
    for (const Field& f : fields) EXPECT_EQ(Le(ico, f.at, f.bytes), f.want) << f.what;
    // The image must fill the file to its end exactly.
    EXPECT_EQ(Le(ico, 18, 4) + Le(ico, 14, 4), kFileBytes);
}

TEST_F(IconFile, PaletteIsTheStandardSixteenColours) {
    const std::array<std::uint32_t, 16> rgb = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // Stored as B, G, R, 0.
        EXPECT_EQ(Le(ico, kPaletteAt + 4 * i, 4), rgb[i]) << "palette entry " << i;
    }
}

TEST_F(IconFile, DecodesToTheCharacterMap) {
    const auto map = ReadMap(QV_ICON_MAP);
    // The row count here and the row length below are asserted before the map is indexed.
    ASSERT_EQ(map.size(), static_cast<std::size_t>(kSize));
    for (int y = 0; y < kSize; ++y) {
        const std::string& row = map[static_cast<std::size_t>(y)];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(kSize)) << "map row " << y;
        for (int x = 0; x < kSize; ++x) {
            const char key = row[static_cast<std::size_t>(x)];
            const Decoded got = PixelAt(ico, x, y);
            if (key == '.') {
                EXPECT_TRUE(got.transparent) << "x " << x << " y " << y;
                // Icons are drawn by keeping the screen where the mask is set and then combining
                // the colour by exclusive or. Any colour but black there would tint or invert the
                // background.
                EXPECT_EQ(got.index, 0) << "colour under a transparent pixel, x " << x << " y " << y;
            } else {
                // The letter's position is the expected index: 'k' is 0, 'm' is 1 and 'w' is 15.
                // An unlisted letter gives npos, which must be caught before the cast below.
                const auto want = kKeys.find(key);
                ASSERT_NE(want, std::string_view::npos) << "map has '" << key << "' at x " << x << " y " << y;
                EXPECT_FALSE(got.transparent) << "x " << x << " y " << y;
                EXPECT_EQ(got.index, static_cast<int>(want)) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_F(IconFile, TransparentAboveTheCableAndBelowThePad) {
    // Returns at the first opaque pixel; a row counts as clear when all 32 mask bits are set.
    auto rowIsClear = [&](int y) {
        for (int x = 0; x < kSize; ++x)
            if (!PixelAt(ico, x, y).transparent) return false;
        return true;
    };
    for (int y : {0, 1, 25, 26, 27, 28, 29, 30, 31}) EXPECT_TRUE(rowIsClear(y)) << "row " << y;
    // The cable begins right under the clear rows, grey, near the middle.
    bool greyCable = false;
    // One grey pixel among columns 12 to 19 is enough, so the cable may shift a little without
    // breaking the test. Index 8 is 0x808080 in the palette.
    for (int x = 12; x < 20; ++x) {
        const Decoded p = PixelAt(ico, x, 2);
        greyCable = greyCable || (!p.transparent && p.index == 8);
    }
    EXPECT_TRUE(greyCable) << "no grey cable pixel in row 2";
}

TEST_F(IconFile, EmbeddedBytesAreTheFile) {
    // The compiled-in array and the .ico are two separate outputs, so they are compared byte for
    // byte.
    const std::vector<std::uint8_t> embedded(QuorvaneIcon.begin(), QuorvaneIcon.end());
    EXPECT_EQ(embedded, ico);
}

// make_icon run as the build runs it, on maps written into a scratch folder.
class MakeIcon : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests that run at the same time out of each other's
        // folder. A folder left by an earlier run with the same id is removed first.
        dir = fs::temp_directory_path() / ("qv_icon_test_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed clean-up leaves the test's
        // result alone.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Runs make_icon on `map`; returns its exit status and leaves its stderr in `err`.
    int Run(const std::string& map) {
        // The temporary stream closes at the end of this statement, so the map is fully written
        // before the tool starts. Binary mode passes line ends through unchanged.
        std::ofstream(dir / "in.txt", std::ios::binary) << map;
        const std::string cmd = "'" + std::string(QV_MAKE_ICON) + "' '" + (dir / "in.txt").string() + "' '" +
                                (dir / "out.ico").string() + "' '" + (dir / "out.cpp").string() + "' 2>'" +
                                (dir / "err.txt").string() + "'";
        // system returns a wait status, not the exit code itself, so it has to be unpacked below.
        // A run ended by a signal becomes -1, which matches no expected status.
        const int status = std::system(cmd.c_str());
        err = ReadText(dir / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::string err;
};

// Ends each row with eol, the last included, so a map of 32 rows has 32 complete lines.
std::string Join(const std::vector<std::string>& rows, const char* eol = "\n") {
    std::string s;
    for (const auto& r : rows) s += r + eol;
    return s;
}

TEST_F(MakeIcon, RefusesMalformedMapsAndWritesNothing) {
    // A well-formed, fully transparent map. Each malformed map but the empty one is a copy of it
    // with one thing changed, so the message can only come from that change.
    const std::vector<std::string> clear(kSize, std::string(kSize, '.'));
    auto with = [&](int row, const std::string& text) {
        auto rows = clear;
        rows[static_cast<std::size_t>(row)] = text;
        return rows;
    };
    auto less = clear;
    less.pop_back();
    auto more = clear;
    more.push_back(clear.back());
    auto blankInside = clear;
    blankInside.insert(blankInside.begin() + 10, "");
    auto commented = with(4, std::string(31, 'w'));
    commented.insert(commented.begin(), {"# legend", "# more legend"});

    struct Case {
        const char* what;
        std::string map;
        std::string message;  // must appear in what make_icon prints
    };
    // Lines and columns are counted from 1: nine dots before the x in row 3 give 4:10. The
    // non-ASCII letter takes three bytes, so with 29 dots the row is 32 bytes long; it passes the
    // length check and fails on its first byte, 0xEF.
    const Case cases[] = {
        {"empty file", "", "in.txt: 0 pixel rows, expected 32"},
        {"31 rows", Join(less), "in.txt: 31 pixel rows, expected 32"},
        {"33 rows", Join(more), "in.txt:33: more than 32 pixel rows"},
        {"short row", Join(with(7, std::string(31, 'k'))), "in.txt:8: 31 pixels in the row, expected 32"},
        {"long row", Join(with(7, std::string(33, 'k'))), "in.txt:8: 33 pixels in the row, expected 32"},
        {"blank line inside", Join(blankInside), "in.txt:11: 0 pixels in the row"},
        {"line numbers count comments", Join(commented), "in.txt:7: 31 pixels in the row"},
        {"unknown letter", Join(with(3, std::string(9, '.') + "x" + std::string(22, '.'))),
         "in.txt:4:10: unknown character 'x'"},
        {"space", Join(with(0, std::string(31, '.') + " ")), "in.txt:1:32: unknown character byte 0x20"},
        {"non-ASCII letter", Join(with(2, "\xEF\xBD\x97" + std::string(29, '.'))),
         "in.txt:3:1: unknown character byte 0xEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Status 1 is the tool's refusal. A shell that cannot find the tool returns 127, so a
        // wrong path does not pass for one.
        EXPECT_EQ(Run(c.map), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << "make_icon said: " << err;
        // The cases share one folder, so a file written by an earlier case would also make the
        // later ones fail.
        EXPECT_FALSE(fs::exists(dir / "out.ico"));
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    }
}

TEST_F(MakeIcon, AcceptsTheMapWithCrLfLineEnds) {
    // Also shows the harness reaches the real tool, so the refusals above are its own.
    ASSERT_EQ(Run(Join(ReadMap(QV_ICON_MAP), "\r\n")), 0) << err;
    // ReadMap drops the map's comments and Join adds CRLF, and neither may change a byte of the
    // icon.
    EXPECT_EQ(ReadBytes(dir / "out.ico"), ReadBytes(QV_ICON_FILE));
}

}  // namespace
