// SPDX-License-Identifier: MIT
// icon_png: writes the program icon as a PNG for the desktop's icon theme,
// enlarged by a whole factor with nearest-neighbour scaling so that the pixel
// art stays crisp (every icon pixel becomes a SCALE x SCALE block).
//
//   icon_png SCALE OUT.png        SCALE 1..16
//
// It reads the icon the program itself carries (QuorvaneIcon, the .ico bytes
// made by make_icon), so the theme's icon cannot drift from the window's.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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
    // Qt reads the icon as the window does; unpremultiplied, so that transparent
    // pixels stay exactly (0, 0, 0, 0) and opaque ones exactly their colour.
    const QImage icon = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(QuorvaneIcon.data()),
                                                                 static_cast<qsizetype>(QuorvaneIcon.size())),
                                         "ICO")
                            .convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull()) {
        std::fputs("icon_png: the program's icon cannot be read\n", stderr);
        return 1;
    }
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
