#include "ui/station_icon.h"

#include <QPainter>
#include <QPixmap>

namespace corvanta {

namespace {

// A green disc in a blue ring, in fractions of the icon's side: the ring's
// centre line is inset by an eighth and the ring is an eighth wide.
constexpr double kInset = 1.0 / 8;
constexpr double kRingWidth = 1.0 / 8;
constexpr QRgb kRing = qRgb(0, 64, 128);
constexpr QRgb kDisc = qRgb(0, 200, 0);

}  // namespace

QImage stationIconImage(int side) {
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(kRing), side * kRingWidth));
    painter.setBrush(QColor(kDisc));
    const qreal inset = side * kInset;
    painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    return picture;
}

QByteArray stationIconSvg() {
    constexpr int side = 64;
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\">\n"
               "  <circle cx=\"%2\" cy=\"%2\" r=\"%3\" fill=\"%4\" stroke=\"%5\" "
               "stroke-width=\"%6\"/>\n"
               "</svg>\n")
        .arg(side)
        .arg(side / 2.0)
        .arg(side / 2.0 - side * kInset)
        .arg(QColor(kDisc).name(), QColor(kRing).name())
        .arg(side * kRingWidth)
        .toUtf8();
}

QIcon stationIcon() {
    QIcon icon;
    for (int side : {16, 32, 64}) icon.addPixmap(QPixmap::fromImage(stationIconImage(side)));
    return icon;
}

}  // namespace corvanta
