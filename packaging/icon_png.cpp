// SPDX-License-Identifier: MIT
// icon_png: writes the program icon as a PNG for the desktop's icon theme,
// enlarged by a whole factor with nearest-neighbour scaling so that the pixel
// art stays crisp (every icon pixel becomes a SCALE x SCALE block).
//
//   icon_png SCALE OUT.png        SCALE 1..16
//
// It reads the icon the program itself carries (QuorvaneIcon, the .ico bytes
// made by make_icon) with the window's own reader, so the theme's icon cannot
// drift from the window's.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/icon_file.h"
#include "resources/icon/quorvane_icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: icon_png SCALE OUT.png\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const long scale = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || scale < 1 || scale > 16) {
        std::fprintf(stderr, "icon_png: SCALE must be a whole number from 1 to 16, not \"%s\"\n", argv[1]);
        return 2;
    }
    // The icon read as the window reads it; Qt only enlarges and writes the PNG.
    std::string why;
    const std::vector<forms::IconImage> images = forms::ReadIconFile(QuorvaneIcon, why);
    if (images.empty() || images.front().argb.empty()) {
        std::fprintf(stderr, "icon_png: the program's icon cannot be read: %s\n", why.c_str());
        return 1;
    }
    const forms::IconImage& image = images.front();
    // Unpremultiplied, so that transparent pixels stay exactly (0, 0, 0, 0).
    QImage icon(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            icon.setPixel(x, y,
                          image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                     static_cast<std::size_t>(x)]);
    const int size = icon.width() * static_cast<int>(scale);
    const QImage enlarged = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (!enlarged.save(path, "PNG")) {
        std::error_code ignored;
        std::filesystem::remove(argv[2], ignored);  // no half-written icon for the install step to pick up
        std::fprintf(stderr, "icon_png: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
