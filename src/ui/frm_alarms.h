#pragma once
// The alarm summary: one row per unit alarm, silent unit, silent or lost
// line, newest unacknowledged first. Active, unacknowledged rows stand out on
// a slowly blinking blue band. Double-click or Enter acknowledges a row; a
// unit's row offers "Forget unit NN" on its context menu. The window never
// takes the keyboard focus by itself.
#include <QTimer>
#include <QWidget>
#include <functional>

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
    // Told the window's geometry (QWidget::saveGeometry()) once the operator
    // has moved or resized it and let go, and when it is closed.
    void setPlaceKeeper(std::function<void(const QByteArray&)> keeper) { keepPlace_ = std::move(keeper); }

    static constexpr int kRefreshMs = 100;
    // A move or resize is kept once no other followed for this long.
    static constexpr int kKeepPlaceAfterMs = 500;

signals:
    // The operator acknowledged a row.
    void acknowledged(RowKind kind, int unit);
    // The operator asked to forget a unit that is gone for good.
    void forgetUnit(int unit);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sizeColumns();
    void keepPlace();
    void acknowledgeItem(QTreeWidgetItem* item);
    void showRowMenu(const QPoint& at);
    void paintBands();

    const AlarmView& view_;
    QTreeWidget* table_;
    QTimer refreshTimer_;
    QTimer blinkTimer_;
    QTimer keepPlaceTimer_;
    std::function<void(const QByteArray&)> keepPlace_;
    bool blinkOn_ = true;
};

}  // namespace corvanta
