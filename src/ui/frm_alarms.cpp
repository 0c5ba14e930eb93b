/*
 * Shows the supervisor's summary rows in a table and turns the user's gestures on them into
 * signals. refresh rebuilds every item from the AlarmView, storing each row's kind, unit and state
 * in data roles on column 0, so the row menu, activation and the blinking band work from the item
 * alone, without going back to the view. paintBands restyles every item from those roles, after
 * each refresh and on each blink tick. Moves and resizes restart a single-shot timer, so the
 * geometry reaches keepPlace_ once the window has settled; hiding hands it over at once.
 */
#include "ui/frm_alarms.h"

#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "protocol/frames.h"
#include "supervision/supervisor.h"
#include "ui/station_icon.h"
#include "ui/unit_text.h"

namespace corvanta {

namespace {

// The text last: it takes the room that is left and is cut short (whole in
// its tooltip), so the state and who acknowledged always show.
enum Column { ColUnit, ColName, ColTime, ColCount, ColState, ColAcknowledged, ColText, kColumns };
// The roles are set on column 0 only, so every reader asks item->data(0, ...) whichever column was
// clicked.
constexpr int kKindRole = Qt::UserRole;
constexpr int kUnitRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;

// Also gives sizeColumns its Unit sample: the LogNotWritable text is taken as the widest. The
// empty return covers a value cast from an int that is no enumerator.
QString kindText(RowKind kind) {
    switch (kind) {
    case RowKind::Alarm: return QStringLiteral("Alarm");
    case RowKind::NoAnswer: return QStringLiteral("No answer");
    case RowKind::LineSilent: return QStringLiteral("Line silent");
    case RowKind::LineLost: return QStringLiteral("Line lost");
    case RowKind::PollingStopped: return QStringLiteral("Polling stopped");
    case RowKind::LogNotWritable: return QStringLiteral("Log not writable");
    case RowKind::PollingPaused: return QStringLiteral("Polling paused");
    case RowKind::PollingStalled: return QStringLiteral("Polling stalled");
    }
    return {};
}

// paintBands makes every state but ActiveAcknowledged bold, and only ActiveUnacknowledged blinks.
QString stateText(RowState state) {
    switch (state) {
    case RowState::ActiveUnacknowledged: return QStringLiteral("Active, not acknowledged");
    case RowState::ActiveAcknowledged: return QStringLiteral("Active, acknowledged");
    case RowState::ReturnedUnacknowledged: return QStringLiteral("Returned, not acknowledged");
    }
    return {};
}

}  // namespace

QString alarmTimeText(const LocalDateTime& when) { return QString::fromStdString(stampText(when)); }

frmAlarms::frmAlarms(const AlarmView& view, QWidget* parent)
    // A dialog of the main window, kept above it by the window system.
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint), view_(view), table_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("frmAlarms"));
    setWindowTitle(QStringLiteral("Alarm Summary"));
    setWindowIcon(stationIcon());
    // Showing the summary does not take the focus from the window the operator is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);

    table_->setObjectName(QStringLiteral("AlarmTable"));
    table_->setColumnCount(kColumns);
    table_->setHeaderLabels({QStringLiteral("Unit"), QStringLiteral("Name"), QStringLiteral("Time"),
                             QStringLiteral("Count"), QStringLiteral("State"), QStringLiteral("Acknowledged by"),
                             QStringLiteral("Text")});
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    table_->setTextElideMode(Qt::ElideRight);
    // Text is the last column, so it takes whatever width the others leave.
    table_->header()->setStretchLastSection(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &frmAlarms::showRowMenu);
    // itemActivated: a double-click, or Enter on the current row.
    connect(table_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { acknowledgeItem(item); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    sizeColumns();

    keepPlaceTimer_.setSingleShot(true);
    keepPlaceTimer_.setInterval(kKeepPlaceAfterMs);
    connect(&keepPlaceTimer_, &QTimer::timeout, this, &frmAlarms::keepPlace);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &frmAlarms::refresh);
    // Repeating: every 800 ms blinkOn_ flips, so an active, unacknowledged row is banded for 800
    // ms and plain for the next 800 ms.
    blinkTimer_.setInterval(800);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        paintBands();
    });
    blinkTimer_.start();
    // The table is filled at once, so the window is never shown empty.
    refresh();
}

void frmAlarms::sizeColumns() {
    // Each column as wide as its header and a long entry of its own; the
    // text takes what is left. The window opens that wide, as far as the
    // screen allows (WindowSet places it).
    const QFontMetrics cells(table_->font());
    const QFontMetrics headers(table_->header()->font());
    const QString stamp = QStringLiteral("2026-12-31 23:59:59");
    const QString samples[kColumns] = {
        kindText(RowKind::LogNotWritable),
        QString(18, QLatin1Char('n')),
        stamp,
        QStringLiteral("99 times since ") + stamp,
        stateText(RowState::ReturnedUnacknowledged),
        QStringLiteral("operator at ") + stamp,
        QString(32, QLatin1Char('n')),
    };
    // Room for the focus frame on both sides and the cell padding, added to every column.
    const int margin = 3 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 12;
    int width = 0;
    for (int c = 0; c < kColumns; ++c) {
        const int column = std::max(headers.horizontalAdvance(table_->headerItem()->text(c)),
                                    cells.horizontalAdvance(samples[c])) + margin;
        // Text gets no width of its own, since the header stretches it, but its sample still
        // counts towards the window's width.
        if (c != ColText) table_->setColumnWidth(c, column);
        width += column;
    }
    // Both frame edges and a vertical scroll bar, so the last column is not covered when the rows
    // overflow.
    width += 2 * table_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    resize(width, 260);
}

void frmAlarms::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Restarted on each move, so a drag reports its geometry once, kKeepPlaceAfterMs after the
    // last move. Moves before the window is shown report nothing.
    if (isVisible()) keepPlaceTimer_.start();
}

void frmAlarms::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) keepPlaceTimer_.start();
}

void frmAlarms::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Saved at once and the pending timer stopped, so a place changed just before closing is not
    // lost.
    keepPlace();
}

void frmAlarms::keepPlace() {
    keepPlaceTimer_.stop();
    if (keepPlace_) keepPlace_(saveGeometry());
}

void frmAlarms::scheduleRefresh() {
    // Not restarted while running: a stream of changes still refreshes once every kRefreshMs
    // rather than waiting for the stream to end.
    if (!refreshTimer_.isActive()) refreshTimer_.start();
}

void frmAlarms::refresh() {
    const auto& rows = view_.rows;
    // Every item is deleted and made anew, so nothing of the previous items, such as the
    // selection, survives.
    table_->clear();
    for (const SummaryRow& row : rows) {
        auto* item = new QTreeWidgetItem(table_);
        // A row tied to no unit (unit below zero) shows its kind in the Unit column. A unit row
        // shows the number, followed by the kind except for an alarm.
        item->setText(ColUnit, row.unit < 0 ? kindText(row.kind)
                                            : QString::fromStdString(twoDigitText(row.unit)) +
                                                  (row.kind == RowKind::Alarm ? QString() : QStringLiteral(" ") + kindText(row.kind)));
        // names must hold an entry for every unit number a row carries; it is indexed without a
        // check.
        if (row.unit >= 0) item->setText(ColName, QString::fromStdString(view_.names[static_cast<std::size_t>(row.unit)]));
        item->setText(ColTime, alarmTimeText(row.time));
        // A row that happened only once leaves Count blank.
        if (row.count > 1)
            item->setText(ColCount, QStringLiteral("%1 times since %2").arg(row.count).arg(alarmTimeText(row.since)));
        // An alarm's text is the unit's own line; the other rows' are ours,
        // which may name a folder or a device in the system's encoding.
        const QString text = row.kind == RowKind::Alarm
                                 ? unitText(row.text)
                                 : QString::fromLocal8Bit(row.text.data(), static_cast<qsizetype>(row.text.size()));
        item->setText(ColText, text);
        item->setToolTip(ColText, text);
        item->setText(ColState, stateText(row.state));
        // Only an active, acknowledged row names who acknowledged it; a returned row shows no one.
        if (row.state == RowState::ActiveAcknowledged)
            item->setText(ColAcknowledged, QString::fromStdString(row.acknowledgedBy) + QStringLiteral(" at ") +
                                               alarmTimeText(row.acknowledgedAt));
        item->setData(0, kKindRole, static_cast<int>(row.kind));
        item->setData(0, kUnitRole, row.unit);
        item->setData(0, kStateRole, static_cast<int>(row.state));
    }
    paintBands();
    // Measured with the bold face the bands use, so no time or state is cut.
    for (int column = 0; column < ColText; ++column) table_->resizeColumnToContents(column);
}

void frmAlarms::paintBands() {
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = table_->topLevelItem(i);
        const auto state = static_cast<RowState>(item->data(0, kStateRole).toInt());
        // A band shows only while blinkOn_ is set, so an unacknowledged active row alternates
        // between blue and plain.
        const bool band = state == RowState::ActiveUnacknowledged && blinkOn_;
        QFont font = table_->font();
        font.setBold(state != RowState::ActiveAcknowledged);
        for (int column = 0; column < kColumns; ++column) {
            item->setFont(column, font);
            // An empty QBrush drops the colour, so the row falls back to the view's own colours
            // when the band is off.
            item->setBackground(column, band ? QBrush(QColor(0, 0, 255)) : QBrush());
            item->setForeground(column, band ? QBrush(Qt::white) : QBrush());
        }
    }
}

void frmAlarms::showRowMenu(const QPoint& at) {
    QTreeWidgetItem* item = table_->itemAt(at);
    if (item == nullptr) return;
    const int unit = item->data(0, kUnitRole).toInt();
    // Rows tied to no unit have nothing to forget, so no menu opens.
    if (unit < 0) return;
    QMenu menu(this);
    QAction* forget = menu.addAction(QStringLiteral("Forget unit ") + QString::fromStdString(twoDigitText(unit)));
    // exec blocks until the menu closes; forgetUnit is emitted only when that item was chosen, not
    // when the menu is dismissed.
    if (menu.exec(table_->viewport()->mapToGlobal(at)) == forget) emit forgetUnit(unit);
}

void frmAlarms::acknowledgeItem(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    // Emitted for every row, including those with no unit (-1); the receiver decides what
    // acknowledging means for that kind.
    emit acknowledged(static_cast<RowKind>(item->data(0, kKindRole).toInt()), item->data(0, kUnitRole).toInt());
}

}  // namespace corvanta
