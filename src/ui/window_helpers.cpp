/*
 * Places and raises station windows the same way; centring uses the frame, decorations included,
 * and does nothing without a screen.
 */
#include "ui/window_helpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace corvanta {

const QScreen* screenOf(const QWidget& window) {
    return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

QPoint placeWithin(QPoint topLeft, QSize frame, const QRect& area) {
    // The qMax keeps clamp's upper bound at least its lower one: an area 0..1919 with a 2000-wide
    // frame gives max(0, -80) = 0, so x becomes 0.
    return QPoint(std::clamp(topLeft.x(), area.left(), qMax(area.left(), area.right() + 1 - frame.width())),
                  std::clamp(topLeft.y(), area.top(), qMax(area.top(), area.bottom() + 1 - frame.height())));
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace corvanta
