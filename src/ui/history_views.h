#pragma once
// The History window's two views: the table of rows found, and the activity
// picture (units down, days across, each cell shaded by its count).
#include <QAbstractTableModel>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

#include "history/activity.h"
#include "history/history_search.h"

namespace corvanta {

class HistoryResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Day, Time, Unit, Source, Line, Text, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void append(std::vector<HistoryRow>&& rows);
    void clear();
    const std::deque<HistoryRow>& rows() const { return rows_; }

private:
    // A deque: rows taken in never move the ones before them.
    std::deque<HistoryRow> rows_;
};

// Bytes as the unit windows show them: one character per byte.
QString bytesAsShown(const std::string& bytes);

class ActivityView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityView(QWidget* parent = nullptr);

    // The units shown are those in units, top to bottom.
    void setGrid(ActivityGrid grid, ActivityMeasure measure, const UnitSet& units);
    const ActivityGrid& grid() const { return grid_; }
    // The unit and day index under a point, if any.
    std::optional<std::pair<int, int>> cellAt(QPoint point) const;
    QRect cellRect(int unit, int dayIndex) const;
    QString toolTipFor(int unit, int dayIndex) const;
    QSize sizeHint() const override;

signals:
    void cellClicked(int unit, DayNumber day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int kCellWidth = 12;
    static constexpr int kCellHeight = 12;
    static constexpr int kLeft = 64;
    static constexpr int kTop = 20;

    ActivityGrid grid_;
    ActivityMeasure measure_ = ActivityMeasure::AlarmsOn;
    std::vector<int> units_;  // row -> unit
};

}  // namespace corvanta
