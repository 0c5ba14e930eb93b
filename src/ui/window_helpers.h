#pragma once
// Small steps every window of the station takes the same way.
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace corvanta {

// Places the window, frame and all, in the middle of its screen's free area.
void centreOnScreen(QWidget& window);
// Shows the window, puts it in front and gives it the keyboard: how a window
// the operator asked for, or the engine opened, comes up.
void bringForward(QWidget& window);
// The screen the window is on, else the primary one; nullptr without a screen.
const QScreen* screenOf(const QWidget& window);
// The place nearest to topLeft where a frame of this size lies within area
// (at its left and top edges where it is larger).
QPoint placeWithin(QPoint topLeft, QSize frame, const QRect& area);

}  // namespace corvanta
