// SPDX-License-Identifier: MIT
// The installed theme icons: PNGs of 32, 64 and 128 pixels whose pixels are the
// program icon's own (read from the .ico bytes the window uses, through Qt's
// own ICO and PNG readers) and, at 64 and 128, exact 2 x 2 and 4 x 4 copies of
// each of them. And icon_png's refusal of a scale it cannot make.
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "resources/icon/quorvane_icon.h"

namespace fs = std::filesystem;

namespace {

QImage ProgramIcon() {
    const QByteArray bytes(reinterpret_cast<const char*>(QuorvaneIcon.data()),
                           static_cast<qsizetype>(QuorvaneIcon.size()));
    return QImage::fromData(bytes, "ICO").convertToFormat(QImage::Format_ARGB32);
}

QImage ThemeIcon(int size) {
    const fs::path path = fs::path(QV_PREFIX) / "share/icons/hicolor" /
                          (std::to_string(size) + "x" + std::to_string(size)) / "apps/quorvane.png";
    QImage image(QString::fromStdString(path.string()), "PNG");
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Fully transparent pixels compare equal whatever colour they carry.
QRgb Normalised(QRgb p) { return qAlpha(p) == 0 ? 0 : p; }

TEST(ThemeIcons, EachSizeIsTheProgramIconScaledByWholePixels) {
    const QImage icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull()) << "Qt could not read the program's .ico bytes";
    ASSERT_EQ(icon.size(), QSize(32, 32));
    int transparent = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) transparent += qAlpha(icon.pixel(x, y)) == 0;
    ASSERT_GT(transparent, 0) << "the icon's mask was lost";

    for (const int scale : {1, 2, 4}) {
        const int size = 32 * scale;
        SCOPED_TRACE(size);
        const QImage theme = ThemeIcon(size);
        ASSERT_FALSE(theme.isNull()) << "no readable " << size << "x" << size << " PNG installed";
        ASSERT_EQ(theme.size(), QSize(size, size));
        ASSERT_TRUE(theme.hasAlphaChannel());
        int mismatches = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb want = Normalised(icon.pixel(x / scale, y / scale));
                const QRgb got = Normalised(theme.pixel(x, y));
                if (want != got && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got << ", expected " << want;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

int RunIconPng(const std::string& scale, const fs::path& out) {
    const std::string command = std::string("'") + QV_ICON_PNG + "' '" + scale + "' '" + out.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ThemeIcons, IconPngRefusesAScaleItCannotMakeAndWritesNothing) {
    const fs::path out = fs::temp_directory_path() / ("icon_png_test_" + std::to_string(::getpid()) + ".png");
    for (const char* scale : {"0", "17", "-2", "2x", "", "four"}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(RunIconPng(scale, out), 2);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(RunIconPng("3", out), 0);
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(96, 96));
    fs::remove(out);
}

}  // namespace
