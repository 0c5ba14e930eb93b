#include "ui/workspace_arrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace corvanta {

void cascadeShowingTitles(QMdiArea& area) {
    QMdiSubWindow* active = area.activeSubWindow();
    area.cascadeSubWindows();
    // Qt steps the windows down in the order they were opened and leaves
    // their stacking as it was. The active window takes the last step, in
    // front; each of the others stands in front of the one it stepped down
    // from, so every title bar shows.
    QList<QMdiSubWindow*> steps;
    for (QMdiSubWindow* sub : area.subWindowList(area.activationOrder()))
        if (sub->isVisible() && !sub->isMinimized()) steps.append(sub);
    if (active == nullptr || !steps.contains(active)) {
        for (QMdiSubWindow* sub : steps) sub->raise();
        return;
    }
    QList<QPoint> places;
    for (const QMdiSubWindow* sub : steps) places.append(sub->pos());
    steps.removeOne(active);
    steps.append(active);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps[i]->move(places[i]);
        steps[i]->raise();
    }
    area.setActiveSubWindow(active);
}

void tileSubWindows(QMdiArea& workspace, Qt::Orientation stacking) {
    const QList<QMdiSubWindow*> subs = workspace.subWindowList();
    if (subs.isEmpty()) return;
    const QRect area = workspace.viewport()->rect();
    const int count = static_cast<int>(subs.size());
    const bool rows = stacking == Qt::Horizontal;
    const int share = qMax(1, (rows ? area.height() : area.width()) / count);
    int offset = 0;
    for (QMdiSubWindow* sub : subs) {
        if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
        if (rows) {
            sub->setGeometry(0, offset, area.width(), share);
        } else {
            sub->setGeometry(offset, 0, share, area.height());
        }
        offset += share;
    }
}

}  // namespace corvanta
