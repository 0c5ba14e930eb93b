#pragma once
// The History window's two views: the table of rows found, and the activity
// picture (units down, days across, each cell shaded by its count).
#include <QAbstractTableModel>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

#include "history/activity.h"
#include "history/history_csv.h"
#include "history/history_search.h"

namespace corvanta {

class HistoryResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Day, Time, Unit, Name, Source, Line, Text, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void append(std::vector<HistoryRow>&& rows);
    void clear();
    const std::deque<HistoryRow>& rows() const { return rows_; }
    void setUnitNames(const UnitNames& names);
    const UnitNames& unitNames() const { return names_; }

private:
    UnitNames names_;
    // A deque: rows taken in never move the ones before them.
    std::deque<HistoryRow> rows_;
};

// Bytes as the unit windows show them: one character per byte.
QString bytesAsShown(const std::string& bytes);

// Units down, days across: each unit's name at its row, the days labelled
// below the top edge, a legend of the shades, and cells large enough to
// point at. Zoom makes the cells narrower for a long range, or wider.
class ActivityView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 18;
    static constexpr int kNarrowestCell = 3;
    static constexpr int kWidestCell = 48;
    static constexpr int kDefaultCellWidth = 18;

    explicit ActivityView(QWidget* parent = nullptr);

    // The units shown are those in units, top to bottom.
    void setGrid(ActivityGrid grid, ActivityMeasure measure, const UnitSet& units);
    // No picture: what was counted no longer answers the fields.
    void clearGrid();
    void setUnitNames(const UnitNames& names);
    const ActivityGrid& grid() const { return grid_; }
    // The unit and day index under a point, if any.
    std::optional<std::pair<int, int>> cellAt(QPoint point) const;
    QRect cellRect(int unit, int dayIndex) const;
    QString toolTipFor(int unit, int dayIndex) const;
    // The label at the start of a unit's row: "Unit 07 Fire panel east".
    QString unitLabel(int unit) const;
    // The days labelled along the top, as day indexes.
    std::vector<int> labelledDays() const;
    int cellWidth() const { return cellWidth_; }
    // Zooms in (steps > 0) or out; the width stays within its bounds.
    void zoom(int steps);
    // Cells narrow enough for width pixels of days, and never narrower than
    // kNarrowestCell nor wider than the default.
    void fitDays(int width);
    QSize sizeHint() const override;

signals:
    void cellClicked(int unit, DayNumber day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    int left() const;
    int top() const;
    static QColor shadeOf(long count, long most);
    void relayout();

    ActivityGrid grid_;
    ActivityMeasure measure_ = ActivityMeasure::AlarmsOn;
    std::vector<int> units_;  // row -> unit
    UnitNames names_;
    int cellWidth_ = kDefaultCellWidth;
};

}  // namespace corvanta
