#include "ui/station_icon.h"

#include <QPainter>
#include <QPixmap>

namespace corvanta {

QIcon stationIcon() {
    QIcon icon;
    for (int side : {16, 32, 64}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 64, 128), side / 8.0));
        painter.setBrush(QColor(0, 200, 0));
        const qreal inset = side / 8.0;
        painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace corvanta
