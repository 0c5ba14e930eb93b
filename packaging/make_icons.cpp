// Writes the station's icon into an hicolor icon-theme tree: a PNG at each of
// the sizes desktops ask for and one scalable SVG, all from the drawing of the
// window icon, so the menu shows what the title bar shows.
//
// usage: corvanta-make-icons DIR   (writes DIR/hicolor/.../apps/corvanta.*)
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>

#include "ui/station_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: corvanta-make-icons DIR\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    const auto fail = [](const QString& path) {
        std::fprintf(stderr, "corvanta-make-icons: cannot write %s\n", qPrintable(path));
        return 1;
    };
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = root + QStringLiteral("%1x%1/apps").arg(side);
        const QString path = folder + QStringLiteral("/corvanta.png");
        if (!QDir().mkpath(folder) || !corvanta::stationIconImage(side).save(path, "PNG")) {
            return fail(path);
        }
    }
    const QString folder = root + QStringLiteral("scalable/apps");
    const QString path = folder + QStringLiteral("/corvanta.svg");
    QFile svg(path);
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(corvanta::stationIconSvg()) < 0 || !svg.flush()) {
        return fail(path);
    }
    return 0;
}
