#pragma once
// The alarm summary: one row per unit alarm, silent unit, silent or lost
// line, newest unacknowledged first. Active, unacknowledged rows stand out on
// a slowly blinking blue band. Double-click or Enter acknowledges a row. The
// window never takes the keyboard focus by itself.
#include <QTimer>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

#include "protocol/station.h"

namespace corvanta {

class Supervisor;

// A time as the alarm windows show it: "2026-12-13 09:34:13".
QString alarmTimeText(const LocalDateTime& when);

class frmAlarms : public QWidget {
    Q_OBJECT
public:
    explicit frmAlarms(Supervisor& supervisor, QWidget* parent = nullptr);

    // The rows from the supervision; changes are gathered and shown at most
    // every kRefreshMs, so a unit flapping its alarm cannot flood the window.
    void scheduleRefresh();
    void refresh();
    QTreeWidget* table() const { return table_; }

    static constexpr int kRefreshMs = 100;

private:
    void acknowledgeItem(QTreeWidgetItem* item);
    void paintBands();

    Supervisor& supervisor_;
    QTreeWidget* table_;
    QTimer refreshTimer_;
    QTimer blinkTimer_;
    bool blinkOn_ = true;
};

}  // namespace corvanta
