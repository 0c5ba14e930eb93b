#include "ui/history_views.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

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
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Day: return QString::fromStdString(isoDayText(row.day));
    // The journal's own local time; the offset is for the export.
    case Time: return row.time.empty() ? QString() : QString::fromStdString(row.time.substr(11, 8));
    case Unit: return row.unit < 0 ? QStringLiteral("line") : QString::fromStdString(unitText(row.unit));
    case Source: return QString::fromLatin1(sourceText(row.source).data());
    case Line: return QVariant::fromValue(static_cast<qlonglong>(row.line));
    case Text: return bytesAsShown(row.text);
    default: return {};
    }
}

QVariant HistoryResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const kNames[] = {"Day", "Time", "Unit", "Source", "Line", "Text"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kNames[section]) : QVariant();
}

void HistoryResultsModel::append(std::vector<HistoryRow>&& rows) {
    if (rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void HistoryResultsModel::clear() {
    beginResetModel();
    rows_ = {};
    endResetModel();
}

ActivityView::ActivityView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("activityView"));
    setMouseTracking(true);
}

void ActivityView::setGrid(ActivityGrid grid, ActivityMeasure measure, const UnitSet& units) {
    grid_ = std::move(grid);
    measure_ = measure;
    units_.clear();
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (units[static_cast<std::size_t>(unit)]) units_.push_back(unit);
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize ActivityView::sizeHint() const {
    return {kLeft + grid_.days * kCellWidth + 8, kTop + static_cast<int>(units_.size()) * kCellHeight + 8};
}

QRect ActivityView::cellRect(int unit, int dayIndex) const {
    const auto row = std::find(units_.begin(), units_.end(), unit);
    if (row == units_.end() || dayIndex < 0 || dayIndex >= grid_.days) return {};
    return {kLeft + dayIndex * kCellWidth, kTop + static_cast<int>(row - units_.begin()) * kCellHeight, kCellWidth,
            kCellHeight};
}

std::optional<std::pair<int, int>> ActivityView::cellAt(QPoint point) const {
    if (point.x() < kLeft || point.y() < kTop) return std::nullopt;
    const int column = (point.x() - kLeft) / kCellWidth;
    const int row = (point.y() - kTop) / kCellHeight;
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

void ActivityView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().text().color());
    const long most = grid_.maximum();
    // Day labels: the first day of each month, and the first day shown.
    for (int index = 0; index < grid_.days; ++index) {
        const CivilDay day = civilDay(grid_.from + index);
        if (index == 0 || day.day == 1)
            painter.drawText(kLeft + index * kCellWidth, kTop - 6, QString::fromStdString(isoDayText(grid_.from + index)).left(7));
    }
    for (std::size_t row = 0; row < units_.size(); ++row) {
        const int unit = units_[row];
        const int y = kTop + static_cast<int>(row) * kCellHeight;
        painter.setPen(palette().text().color());
        painter.drawText(QRect(0, y, kLeft - 6, kCellHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Unit %1").arg(QString::fromStdString(unitText(unit))));
        for (int index = 0; index < grid_.days; ++index) {
            const long count = grid_.at(unit, index);
            // White for none, then from a pale to a full blue with the count.
            QColor shade(Qt::white);
            if (count > 0 && most > 0) {
                const double share = 0.15 + 0.85 * static_cast<double>(count) / static_cast<double>(most);
                shade = QColor::fromRgbF(static_cast<float>(1.0 - share), static_cast<float>(1.0 - share), 1.0f);
            }
            const QRect cell(kLeft + index * kCellWidth, y, kCellWidth - 1, kCellHeight - 1);
            painter.fillRect(cell, shade);
        }
    }
}

void ActivityView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (const auto cell = cellAt(event->position().toPoint())) emit cellClicked(cell->first, grid_.from + cell->second);
}

bool ActivityView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos())) QToolTip::showText(help->globalPos(), toolTipFor(cell->first, cell->second), this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace corvanta
