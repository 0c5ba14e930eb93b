#pragma once
// The alarm summary: one row per unit alarm, silent unit, silent or lost
// line, newest unacknowledged first. Active, unacknowledged rows stand out on
// a slowly blinking blue band. Double-click or Enter acknowledges a row; a
// unit's row offers "Forget unit NN" on its context menu. The window never
// takes the keyboard focus by itself.
#include <QTimer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

#include "station/change_outbox.h"

namespace corvanta {

// A time as the alarm windows show it: "2026-12-13 09:34:13".
QString alarmTimeText(const LocalDateTime& when);

class frmAlarms : public QWidget {
    Q_OBJECT
public:
    // view: the rows as the engine last reported them, kept by the caller.
    explicit frmAlarms(const AlarmView& view, QWidget* parent = nullptr);

    // The rows from the view; changes are gathered and shown at most
    // every kRefreshMs, so a unit flapping its alarm cannot flood the window.
    void scheduleRefresh();
    void refresh();
    QTreeWidget* table() const { return table_; }

    static constexpr int kRefreshMs = 100;

signals:
    // The operator acknowledged a row.
    void acknowledged(RowKind kind, int unit);
    // The operator asked to forget a unit that is gone for good.
    void forgetUnit(int unit);

private:
    void acknowledgeItem(QTreeWidgetItem* item);
    void showRowMenu(const QPoint& at);
    void paintBands();

    const AlarmView& view_;
    QTreeWidget* table_;
    QTimer refreshTimer_;
    QTimer blinkTimer_;
    bool blinkOn_ = true;
};

}  // namespace corvanta
