#include "ui/indicator.h"

#include <QPainter>

namespace corvanta {

Indicator::Indicator(QWidget* parent) : QWidget(parent) {}

void Indicator::setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void Indicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cell is tall and narrow: the circle takes the full width, centred.
    const int side = qMax(1, qMin(width(), height()) - 1);
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colour_);
    painter.drawEllipse(circle);
}

}  // namespace corvanta
