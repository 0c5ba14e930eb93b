/*
 * Feeds the History window a table model of found rows and paints the activity picture of units
 * against days. The model keeps its rows in a deque that grows by append and empties by clear, and
 * it maps each column to text from the row, with unit names held beside it. The view holds the
 * grid, the list of shown units and a cell width, and every change that alters its size goes
 * through relayout. Painting, hit testing and tooltips all derive positions from left(), top(),
 * the cell width and the row order in units_.
 */
#include "ui/history_views.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <iterator>

#include "history/history_csv.h"
#include "ui/unit_text.h"

namespace corvanta {

QString bytesAsShown(const std::string& bytes) { return unitText(bytes); }

int HistoryResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant HistoryResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
    const HistoryRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == Line)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // The whole stamp, its offset from UTC with it.
    if (role == Qt::ToolTipRole && index.column() == Time && !row.time.empty()) return QString::fromStdString(row.time);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Day: return QString::fromStdString(isoDayText(row.day));
    // The local time of the station that wrote it; the offset is in the
    // tooltip and the export.
    case Time: return row.time.empty() ? QString() : QString::fromStdString(row.time.substr(11, 8));
    // A negative unit number is shown as "line" and, on the next line, has no name.
    case Unit: return row.unit < 0 ? QStringLiteral("line") : QString::fromStdString(unitText(row.unit));
    case Name: return row.unit < 0 ? QString() : QString::fromStdString(names_[static_cast<std::size_t>(row.unit)]);
    case Source: return QString::fromLatin1(sourceText(row.source).data());
    case Line: return QVariant::fromValue(static_cast<qlonglong>(row.line));
    case Text: return bytesAsShown(row.text);
    default: return {};
    }
}

QVariant HistoryResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Vertical headers number rows from 1, so row 0 shows 1.
    if (orientation == Qt::Vertical) return section + 1;
    // Ordered as the Column enumeration, so a section indexes its name directly.
    static const char* const kNames[] = {"Day", "Time", "Unit", "Name", "Source", "Line", "Text"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kNames[section]) : QVariant();
}

void HistoryResultsModel::append(std::vector<HistoryRow>&& rows) {
    // An empty batch returns early, since beginInsertRows with last below first would announce a
    // bad range. Appending 3 rows to 10 announces rows 10 to 12.
    if (rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void HistoryResultsModel::setUnitNames(const UnitNames& names) {
    names_ = names;
    // Only the Name column depends on the names, so just that column is announced as changed
    // across every row.
    if (!rows_.empty()) emit dataChanged(index(0, Name), index(static_cast<int>(rows_.size()) - 1, Name));
}

void HistoryResultsModel::clear() {
    beginResetModel();
    rows_ = {};
    endResetModel();
}

namespace {

// Days between two labels along the top: the first of these steps whose
// labels do not run into each other.
constexpr int kLabelSteps[] = {1, 2, 7, 14, 28, 56, 91, 182, 364, 728, 1456, 3660};

}  // namespace

ActivityView::ActivityView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("activityView"));
    setMouseTracking(true);
}

void ActivityView::setGrid(ActivityGrid grid, ActivityMeasure measure, const UnitSet& units) {
    grid_ = std::move(grid);
    measure_ = measure;
    units_.clear();
    // Rows follow ascending unit number, whatever order the set was filled in.
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (units[static_cast<std::size_t>(unit)]) units_.push_back(unit);
    relayout();
}

void ActivityView::clearGrid() {
    grid_ = {};
    units_.clear();
    relayout();
}

void ActivityView::setUnitNames(const UnitNames& names) {
    names_ = names;
    relayout();
}

void ActivityView::relayout() {
    resize(sizeHint());
    updateGeometry();
    update();
}

void ActivityView::zoom(int steps) {
    int width = cellWidth_;
    // Narrow cells grow by one pixel and wider ones by half. From 3, steps in give 4, 5, 6, 9, 13,
    // 19, 28, 42, then 63 clamped to 48; steps out from 18 give 12, 8, 5, 4, 3. The bounds apply
    // once, after every step is taken.
    for (; steps > 0; --steps) width = width < 6 ? width + 1 : width * 3 / 2;
    for (; steps < 0; ++steps) width = width <= 6 ? width - 1 : width * 2 / 3;
    cellWidth_ = std::clamp(width, kNarrowestCell, kWidestCell);
    relayout();
}

void ActivityView::fitDays(int width) {
    // With no days there is nothing to fit and no division by zero.
    if (grid_.days <= 0) return;
    // The 8 matches sizeHint's right margin. Width 1000 with a 100-pixel label column and 365 days
    // gives 892 / 365 = 2, raised to 3, while 30 days gives 29, lowered to 18.
    cellWidth_ = std::clamp((width - left() - 8) / grid_.days, kNarrowestCell, kDefaultCellWidth);
    relayout();
}

QString ActivityView::unitLabel(int unit) const {
    QString label = QStringLiteral("Unit ") + QString::fromStdString(unitText(unit));
    const std::string& name = names_[static_cast<std::size_t>(unit)];
    if (!name.empty()) label += QLatin1Char(' ') + QString::fromStdString(name);
    return label;
}

int ActivityView::left() const {
    int widest = 0;
    for (int unit : units_) widest = std::max(widest, fontMetrics().horizontalAdvance(unitLabel(unit)));
    // Labels wider than 320 pixels are elided when painted, and the 12 leaves a gap before the
    // first cell.
    return std::min(widest, 320) + 12;
}

// A row for the legend, then one for the day labels.
int ActivityView::top() const { return 2 * (fontMetrics().height() + 6) + 4; }

std::vector<int> ActivityView::labelledDays() const {
    // Labels are five characters, measured as "00-00", plus 8 pixels of space.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00-00")) + 8;
    // If no step spreads the labels far enough, the largest is used. With 3-pixel cells and a
    // 40-pixel label, 14 days is the first step with 42 >= 40, so days 0, 14, 28 and so on are
    // labelled.
    int step = kLabelSteps[std::size(kLabelSteps) - 1];
    for (int candidate : kLabelSteps)
        if (candidate * cellWidth_ >= labelWidth) {
            step = candidate;
            break;
        }
    std::vector<int> days;
    for (int index = 0; index < grid_.days; index += step) days.push_back(index);
    return days;
}

QSize ActivityView::sizeHint() const {
    // The picture is never narrower than the legend: sample legend text plus room for the
    // swatches.
    const int legend = fontMetrics().horizontalAdvance(QStringLiteral("none  00000 alarm-on events a day")) + 5 * 24;
    return {std::max(left() + grid_.days * cellWidth_, legend) + 8, top() + static_cast<int>(units_.size()) * kCellHeight + 8};
}

QRect ActivityView::cellRect(int unit, int dayIndex) const {
    // A linear search finds the unit's row, and a unit not shown or a day out of range gives an
    // empty rect.
    const auto row = std::find(units_.begin(), units_.end(), unit);
    if (row == units_.end() || dayIndex < 0 || dayIndex >= grid_.days) return {};
    return {left() + dayIndex * cellWidth_, top() + static_cast<int>(row - units_.begin()) * kCellHeight, cellWidth_,
            kCellHeight};
}

std::optional<std::pair<int, int>> ActivityView::cellAt(QPoint point) const {
    // Points left of or above the cells are refused before dividing, since integer division would
    // truncate a small negative offset to column 0 or row 0.
    if (point.x() < left() || point.y() < top()) return std::nullopt;
    const int column = (point.x() - left()) / cellWidth_;
    const int row = (point.y() - top()) / kCellHeight;
    if (column >= grid_.days || row >= static_cast<int>(units_.size())) return std::nullopt;
    return std::make_pair(units_[static_cast<std::size_t>(row)], column);
}

QString ActivityView::toolTipFor(int unit, int dayIndex) const {
    const long count = grid_.at(unit, dayIndex);
    const QString what = measure_ == ActivityMeasure::AlarmsOn
                             ? (count == 1 ? QStringLiteral("alarm-on event") : QStringLiteral("alarm-on events"))
                             : (count == 1 ? QStringLiteral("log line") : QStringLiteral("log lines"));
    return QStringLiteral("Unit %1, %2: %3 %4")
        .arg(QString::fromStdString(unitText(unit)), QString::fromStdString(isoDayText(grid_.from + dayIndex)))
        .arg(count)
        .arg(what);
}

// White for none, then from a pale to a full blue with the count.
QColor ActivityView::shadeOf(long count, long most) {
    if (count <= 0 || most <= 0) return Qt::white;
    // Any count above zero starts at 15% blue, so it stands apart from white. With most 10, a
    // count of 1 gives share 0.235 with red and green at 0.765, and 10 gives pure blue.
    const double share = 0.15 + 0.85 * static_cast<double>(count) / static_cast<double>(most);
    return QColor::fromRgbF(static_cast<float>(1.0 - share), static_cast<float>(1.0 - share), 1.0f);
}

void ActivityView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The background is filled before the empty-grid return, so a grid with no days leaves a blank
    // picture.
    painter.fillRect(rect(), palette().base());
    const QColor ink = palette().text().color();
    painter.setPen(ink);
    const int line = fontMetrics().height() + 6;
    if (grid_.days == 0) return;
    // Measured once: every unit's label goes into it.
    const int left = this->left();

    // The legend: what each shade counts.
    const long most = grid_.maximum();
    int x = 4;
    auto swatch = [&](long count, const QString& label) {
        const QRect box(x, 4, 14, 14);
        painter.fillRect(box, shadeOf(count, most));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        x += 18;
        painter.drawText(QRect(x, 0, 400, line), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += fontMetrics().horizontalAdvance(label) + 12;
    };
    swatch(0, QStringLiteral("none"));
    // A middle swatch appears only when the largest count is above 2; with most 7 it shows 4.
    if (most > 2) swatch((most + 1) / 2, QString::number((most + 1) / 2));
    if (most > 0)
        swatch(most, QString::number(most) + (measure_ == ActivityMeasure::AlarmsOn ? QStringLiteral(" alarm-on events a day")
                                                                                    : QStringLiteral(" log lines a day")));

    // The days along the top, with a tick down to the cells.
    for (int index : labelledDays()) {
        const int at = left + index * cellWidth_;
        painter.drawText(QRect(at, line, 200, line), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(isoDayText(grid_.from + index)).mid(5));
        painter.drawLine(at, 2 * line, at, top() - 1);
    }

    const QRect dirty = event->rect();
    for (std::size_t row = 0; row < units_.size(); ++row) {
        const int unit = units_[row];
        const int y = top() + static_cast<int>(row) * kCellHeight;
        // Only rows touching the repainted rectangle are drawn. The column range is narrowed the
        // same way, with one spare column for partly covered cells.
        if (y > dirty.bottom() || y + kCellHeight < dirty.top()) continue;
        painter.setPen(ink);
        painter.drawText(QRect(0, y, left - 6, kCellHeight), Qt::AlignRight | Qt::AlignVCenter,
                         fontMetrics().elidedText(unitLabel(unit), Qt::ElideRight, left - 8));
        const int first = std::max(0, (dirty.left() - left) / cellWidth_);
        const int last = std::min(grid_.days - 1, (dirty.right() - left) / cellWidth_ + 1);
        for (int index = first; index <= last; ++index) {
            // Cells are one pixel short each way, leaving the base colour as a grid between them.
            const QRect cell(left + index * cellWidth_, y, std::max(1, cellWidth_ - 1), kCellHeight - 1);
            painter.fillRect(cell, shadeOf(grid_.at(unit, index), most));
        }
    }
}

void ActivityView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The signal carries the day number, which is the grid's first day plus the column, not the
    // index.
    if (const auto cell = cellAt(event->position().toPoint())) emit cellClicked(cell->first, grid_.from + cell->second);
}

// Ctrl and the wheel zoom, as in most pictures; the wheel alone scrolls.
void ActivityView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // Without Ctrl the base handler ignores the event, so it passes up to the parent to
        // scroll.
        QWidget::wheelEvent(event);
        return;
    }
    zoom(event->angleDelta().y() > 0 ? 1 : -1);
    event->accept();
}

bool ActivityView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event is consumed either way, and outside any cell an open tooltip is hidden.
        if (const auto cell = cellAt(help->pos())) QToolTip::showText(help->globalPos(), toolTipFor(cell->first, cell->second), this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace corvanta
