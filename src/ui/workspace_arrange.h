#pragma once
// Arranging the text windows of the main window's workspace.
#include <Qt>

class QMdiArea;

namespace corvanta {

// Qt's cascade, with every title bar left showing and the active window in front.
void cascadeShowingTitles(QMdiArea& area);
// Horizontal: one above the other, each as wide as the area; vertical: side
// by side, each as tall as the area. A minimised or maximised window is
// given back its normal state first.
void tileSubWindows(QMdiArea& workspace, Qt::Orientation stacking);

}  // namespace corvanta
