/*
 * The history search window: the date edits, unit list, text, regular-expression box and source
 * choice are read and checked, then the runner starts either a row search or an activity count.
 * While it runs, a timer calls takeResults every kTakeEveryMs; each call takes one batch from the
 * runner and shows its progress. A search's rows go into the table model as they arrive, while a
 * count's grid is drawn only by finish. running_ and counting_ tell every step which kind of job
 * is under way, and found_ keeps the search's full hit count for the footer and the export note. A
 * click on an activity cell narrows the fields to that unit and day and searches. Export and print
 * work on the selected rows, or on all rows when none are selected.
 */
#include "ui/frm_history.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/frm_document.h"
#include "ui/history_output.h"
#include "ui/history_views.h"

namespace corvanta {

namespace {

// The date edits' QDate and the core's DayNumber convert through their year, month and day fields;
// dateOf is the reverse.
DayNumber dayOf(const QDate& date) { return dayNumber({date.year(), date.month(), date.day()}); }

// Used when an activity cell sets both day edits to the day that was clicked.
QDate dateOf(DayNumber day) {
    const CivilDay c = civilDay(day);
    return {c.year, c.month, c.day};
}

// A red, word-wrapped label in the error column beside a field; it stays empty until a check fills
// it, and clearErrors empties it again.
QLabel* errorLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("color: #c00000"));
    label->setWordWrap(true);
    return label;
}

// "Units: 99 is not a unit...": the field's name, then the core's message as
// the rest of the sentence.
QString fieldMessage(const char* field, std::string message) {
    // The first letter is lowered only when a capital is followed by a small letter, so an acronym
    // keeps its case: "Not a unit" becomes "Units: not a unit", but "UTC ..." stays as it is.
    if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' && message[1] >= 'a' && message[1] <= 'z')
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    return QString::fromLatin1(field) + QStringLiteral(": ") + QString::fromStdString(message);
}

// Each day edit starts at today's date.
QDateEdit* dayEdit(const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    // The size hint measures the text against a bare combo-box frame; the
    // Windows styles draw a wider frame and button, which cut the day short.
    // Two digits more than the hint leave room in every style.
    edit->setMinimumWidth(edit->sizeHint().width() + edit->fontMetrics().horizontalAdvance(QStringLiteral("88")));
    return edit;
}

}  // namespace

// Every child widget is made in the initializer list with this window as its parent, so Qt deletes
// them with it; Qt::Window makes the form a top-level window even though it has a parent.
frmHistory::frmHistory(std::filesystem::path logFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      logFolder_(std::move(logFolder)),
      fromDay_(dayEdit("fromDay", this)),
      toDay_(dayEdit("toDay", this)),
      units_(new QLineEdit(this)),
      text_(new QLineEdit(this)),
      regex_(new QCheckBox(QStringLiteral("&Regular expression"), this)),
      sources_(new QComboBox(this)),
      measure_(new QComboBox(this)),
      daysError_(errorLabel("daysError", this)),
      unitsError_(errorLabel("unitsError", this)),
      textError_(errorLabel("textError", this)),
      search_(new QPushButton(QStringLiteral("&Search"), this)),
      count_(new QPushButton(QStringLiteral("C&ount"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this)),
      export_(new QPushButton(QStringLiteral("&Export CSV..."), this)),
      print_(new QPushButton(QStringLiteral("&Print..."), this)),
      zoomIn_(new QPushButton(QStringLiteral("+"), this)),
      zoomOut_(new QPushButton(QStringLiteral("-"), this)),
      countLabel_(new QLabel(this)),
      statusLine_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      tabs_(new QTabWidget(this)),
      activityScroll_(new QScrollArea(this)),
      table_(new QTableView(this)),
      model_(new HistoryResultsModel(this)),
      activity_(new ActivityView(this)),
      takeTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History"));
    units_->setObjectName(QStringLiteral("units"));
    units_->setPlaceholderText(QStringLiteral("all, or a list such as 3,7,12-15"));
    text_->setObjectName(QStringLiteral("text"));
    text_->setPlaceholderText(QStringLiteral("any case; empty for every line"));
    regex_->setObjectName(QStringLiteral("regex"));
    sources_->setObjectName(QStringLiteral("sources"));
    // The order of these items matters: startSearch maps index 1 to Lines, index 2 to Events, and
    // any other index to Both.
    sources_->addItems({QStringLiteral("Unit log lines and journal events"), QStringLiteral("Unit log lines"),
                        QStringLiteral("Journal events")});
    measure_->setObjectName(QStringLiteral("measure"));
    // startCount maps index 1 to LogLines and any other index to AlarmsOn.
    measure_->addItems({QStringLiteral("Alarm-on events"), QStringLiteral("Log lines")});
    search_->setObjectName(QStringLiteral("search"));
    search_->setDefault(true);
    count_->setObjectName(QStringLiteral("count"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Cancel is enabled only while a job runs; setRunning keeps it in step.
    cancel_->setEnabled(false);
    export_->setObjectName(QStringLiteral("exportCsv"));
    print_->setObjectName(QStringLiteral("print"));
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setWordWrap(true);
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_->setObjectName(QStringLiteral("progress"));
    // A range of 0..1 at value 0 reads as empty; setRunning switches it to 0..0, the busy display,
    // until a batch reports a total.
    progress_->setRange(0, 1);
    progress_->setValue(0);

    table_->setObjectName(QStringLiteral("results"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->setVisible(false);
    // One height for every row: a table of 100,000 rows then takes in more
    // without measuring any.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fixed row height is the line height of the fixed-pitch font plus 4 pixels.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setFont(documentFont());
    // Column widths are counted in digits of the fixed-pitch font plus 8 pixels of padding, so
    // column 0 fits 12 characters; the last column stretches to the window's edge.
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (auto [column, characters] : {std::pair{0, 12}, {1, 10}, {2, 6}, {3, 16}, {4, 7}, {5, 8}})
        table_->setColumnWidth(column, characters * digit + 8);

    auto* scroll = activityScroll_;
    scroll->setObjectName(QStringLiteral("activityScroll"));
    scroll->setWidget(activity_);
    zoomIn_->setObjectName(QStringLiteral("zoomIn"));
    zoomIn_->setToolTip(QStringLiteral("Wider days (Ctrl and the wheel zoom too)"));
    zoomOut_->setObjectName(QStringLiteral("zoomOut"));
    zoomOut_->setToolTip(QStringLiteral("Narrower days, for a long range"));
    auto* activityPage = new QWidget(this);
    auto* activityLayout = new QVBoxLayout(activityPage);
    auto* activityBar = new QHBoxLayout;
    activityBar->addWidget(new QLabel(QStringLiteral("Shade by"), activityPage));
    activityBar->addWidget(measure_);
    activityBar->addWidget(count_);
    activityBar->addStretch();
    activityBar->addWidget(new QLabel(QStringLiteral("Zoom"), activityPage));
    activityBar->addWidget(zoomOut_);
    activityBar->addWidget(zoomIn_);
    activityLayout->addLayout(activityBar);
    activityLayout->addWidget(scroll);
    tabs_->addTab(table_, QStringLiteral("Results"));
    tabs_->addTab(activityPage, QStringLiteral("Activity"));

    // Column 0 holds the labels, column 1 the fields and column 2 their error labels; the fields
    // get twice the spare width the errors get.
    auto* fields = new QGridLayout;
    auto* days = new QHBoxLayout;
    days->addWidget(fromDay_);
    auto* toLabel = new QLabel(QStringLiteral("&to day"), this);
    toLabel->setBuddy(toDay_);
    days->addWidget(toLabel);
    days->addWidget(toDay_);
    days->addStretch();
    auto* fromLabel = new QLabel(QStringLiteral("&From day"), this);
    fromLabel->setBuddy(fromDay_);
    fields->addWidget(fromLabel, 0, 0);
    fields->addLayout(days, 0, 1);
    fields->addWidget(daysError_, 0, 2);
    auto* unitsLabel = new QLabel(QStringLiteral("&Units"), this);
    unitsLabel->setBuddy(units_);
    fields->addWidget(unitsLabel, 1, 0);
    fields->addWidget(units_, 1, 1);
    fields->addWidget(unitsError_, 1, 2);
    auto* textLabel = new QLabel(QStringLiteral("Te&xt"), this);
    textLabel->setBuddy(text_);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(text_, 1);
    textRow->addWidget(regex_);
    fields->addWidget(textLabel, 2, 0);
    fields->addLayout(textRow, 2, 1);
    fields->addWidget(textError_, 2, 2);
    auto* sourcesLabel = new QLabel(QStringLiteral("Searc&h in"), this);
    sourcesLabel->setBuddy(sources_);
    fields->addWidget(sourcesLabel, 3, 0);
    fields->addWidget(sources_, 3, 1);
    fields->setColumnStretch(1, 2);
    fields->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {search_, cancel_, export_, print_}) buttons->addWidget(button);
    buttons->addStretch();

    auto* footer = new QHBoxLayout;
    footer->addWidget(countLabel_);
    footer->addWidget(progress_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(tabs_, 1);
    layout->addLayout(footer);
    layout->addWidget(statusLine_);
    resize(900, 600);

    // The timer runs only between setRunning(true) and setRunning(false).
    takeTimer_->setInterval(kTakeEveryMs);
    connect(takeTimer_, &QTimer::timeout, this, &frmHistory::takeResults);
    connect(search_, &QPushButton::clicked, this, &frmHistory::startSearch);
    connect(text_, &QLineEdit::returnPressed, this, &frmHistory::startSearch);
    connect(units_, &QLineEdit::returnPressed, this, &frmHistory::startSearch);
    connect(count_, &QPushButton::clicked, this, &frmHistory::startCount);
    connect(cancel_, &QPushButton::clicked, this, &frmHistory::cancelSearch);
    connect(export_, &QPushButton::clicked, this, &frmHistory::exportChosen);
    // Printing sends the text of the chosen rows, the same rows an export would write.
    connect(print_, &QPushButton::clicked, this, [this] { emit printRequested(printableText()); });
    connect(activity_, &ActivityView::cellClicked, this, &frmHistory::searchCell);
    connect(zoomIn_, &QPushButton::clicked, this, [this] { activity_->zoom(1); });
    connect(zoomOut_, &QPushButton::clicked, this, [this] { activity_->zoom(-1); });
    // The picture is counted as soon as its tab opens, unless a search is
    // still under way (its rows would be lost); Count counts again.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Index 1 is the Activity tab; switching back to Results (index 0) starts nothing.
        if (index == 1 && !running_) startCount();
    });
    connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) {
        // The view's row number is the model's row index; the row's file and line go out so the
        // log can be opened at that line.
        const HistoryRow& row = model_->rows()[static_cast<std::size_t>(index.row())];
        emit openLine(QString::fromStdString(historyFile(logFolder_, row).string()), static_cast<int>(row.line));
    });
}

frmHistory::~frmHistory() = default;

void frmHistory::setUnitNames(const UnitNames& names) {
    model_->setUnitNames(names);
    activity_->setUnitNames(names);
}

// A running job is cancelled so that results for the old fields stop arriving. rows true clears
// the search results; false clears the activity grid.
void frmHistory::dropStale(bool rows) {
    if (running_) {
        runner_.cancel();
        setRunning(false);
    }
    // Nothing was searched for these fields: no part of it is done.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    if (rows) {
        model_->clear();
        found_ = 0;
        countLabel_->clear();
        statusLine_->setText(QStringLiteral("Nothing searched: a field is wrong."));
    } else {
        activity_->clearGrid();
        statusLine_->setText(QStringLiteral("Nothing counted: a field is wrong."));
    }
}

void frmHistory::clearErrors() {
    for (QLabel* label : {daysError_, unitsError_, textError_}) label->clear();
}

// The days are always read. A unit list that cannot be parsed returns at once with unitsRight
// false and no units set, so the callers must check unitsRight before using them.
frmHistory::Fields frmHistory::readFields() {
    clearErrors();
    Fields fields{dayOf(fromDay_->date()), dayOf(toDay_->date()), {}, true, true};
    const auto units = parseUnitList(units_->text().toStdString());
    if (!units.value) {
        unitsError_->setText(fieldMessage("Units", units.error));
        fields.unitsRight = false;
        return fields;
    }
    fields.units = *units.value;
    // allUnits holds only when every one of the kUnitCount flags is set, whether the list was
    // typed as "all" or as a full range.
    fields.allUnits = std::count(fields.units.begin(), fields.units.end(), true) == kUnitCount;
    return fields;
}

bool frmHistory::startSearch() {
    // Every wrong field is named at once: mending one to meet the next is
    // what an operator at a form should not have to do.
    const Fields fields = readFields();
    bool right = fields.unitsRight;
    HistoryQuery query;
    query.from = fields.from;
    query.to = fields.to;
    query.units = fields.units;
    query.allUnits = fields.allUnits;
    // The logs hold single bytes, so the text must convert to Latin-1; when it cannot, query.text
    // stays empty and the error is shown.
    const auto text = latin1FromUtf8(text_->text().toStdString());
    if (text) {
        query.text = *text;
    } else {
        textError_->setText(QStringLiteral("Text: it has a character that no log can hold (above U+00FF)."));
        right = false;
    }
    query.regex = regex_->isChecked();
    query.sources = sources_->currentIndex() == 1   ? HistorySources::Lines
                    : sources_->currentIndex() == 2 ? HistorySources::Events
                                                    : HistorySources::Both;
    // Day problems are named even when the text already failed; only the text's own further
    // problems are skipped.
    for (const QueryProblem& problem : queryProblems(query)) {
        const bool days = problem.field == QueryProblem::Field::Days;
        if (!days && !text) continue;  // the text's first fault is named already
        (days ? daysError_ : textError_)->setText(fieldMessage(days ? "Days" : "Text", problem.message));
        right = false;
    }
    if (!right) {
        dropStale(true);
        return false;
    }
    // A new search starts from an empty table, and counting_ false makes takeResults feed the rows
    // into the model.
    model_->clear();
    found_ = 0;
    counting_ = false;
    runner_.startSearch(logFolder_, query);
    countLabel_->setText(QStringLiteral("0 rows"));
    statusLine_->setText(QStringLiteral("Searching..."));
    setRunning(true);
    return true;
}

bool frmHistory::startCount() {
    const Fields fields = readFields();
    bool right = fields.unitsRight;
    // The range counts both ends: a from-day equal to the to-day makes 1 day, which must not
    // exceed kMaxActivityDays.
    if (fields.to < fields.from) {
        daysError_->setText(QString::fromStdString("Days: the to-day " + isoDayText(fields.to) + " is before the from-day " +
                                                   isoDayText(fields.from) + "."));
        right = false;
    } else if (fields.to - fields.from + 1 > kMaxActivityDays) {
        daysError_->setText(QStringLiteral("Days: the activity picture covers at most %1 days.").arg(kMaxActivityDays));
        right = false;
    }
    if (!right) {
        dropStale(false);
        return false;
    }
    // The units and the measure are kept as they were at the start, so finish draws the grid for
    // these even if the fields are edited meanwhile.
    counting_ = true;
    countedUnits_ = fields.units;
    countedMeasure_ = measure_->currentIndex() == 1 ? ActivityMeasure::LogLines : ActivityMeasure::AlarmsOn;
    runner_.startCount(logFolder_, fields.from, fields.to, countedMeasure_);
    statusLine_->setText(QStringLiteral("Counting..."));
    setRunning(true);
    return true;
}

void frmHistory::cancelSearch() {
    // Does nothing when no job is under way.
    if (!running_) return;
    runner_.cancel();
    // The rows shown stay; nothing more is taken.
    setRunning(false);
    statusLine_->setText(counting_ ? QStringLiteral("Count cancelled.") : QStringLiteral("Search cancelled."));
}

bool frmHistory::isRunning() const { return running_; }

// Started, the bar shows as busy until takeResults learns a total.
void frmHistory::setRunning(bool running) {
    running_ = running;
    cancel_->setEnabled(running);
    if (running) {
        progress_->setRange(0, 0);
        takeTimer_->start();
    } else {
        takeTimer_->stop();
        // Stopped short, the bar keeps how far it got; it reads full only
        // when finish() says everything was gone through.
        if (progress_->maximum() == 0) {
            progress_->setRange(0, 1);
            progress_->setValue(0);
        }
    }
}

void frmHistory::takeResults() {
    // Each tick takes at most kRowsPerTake rows, so the window stays responsive while a large
    // result comes in.
    HistoryBatch batch = runner_.take(kRowsPerTake);
    // A batch with no total yet leaves the busy display as it is.
    if (batch.total > 0) {
        progress_->setRange(0, static_cast<int>(batch.total));
        progress_->setValue(static_cast<int>(batch.done));
    }
    if (!counting_) {
        found_ = batch.found;
        model_->append(std::move(batch.rows));
        // found can exceed kept: found 120 with kept 100 reads "120 rows found; the first 100 are
        // kept and shown".
        countLabel_->setText(batch.found == batch.kept
                                 ? (batch.found == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(batch.found))
                                 : QStringLiteral("%1 rows found; the first %2 are kept and shown")
                                       .arg(batch.found)
                                       .arg(batch.kept));
    }
    // finish runs once, on the batch that says the runner is done; setRunning(false) then stops
    // the timer.
    if (batch.finished) finish(batch);
}

void frmHistory::finish(HistoryBatch& batch) {
    // The bar is set full after setRunning(false), which would otherwise have reset a bar still in
    // its busy display to empty.
    setRunning(false);
    progress_->setValue(progress_->maximum());
    if (counting_) {
        // Without a grid in the batch, the previous grid stays and its maximum is what is
        // reported.
        if (batch.activity) {
            activity_->setGrid(std::move(*batch.activity), countedMeasure_, countedUnits_);
            // The day columns are fitted to the width the scroll area's viewport shows.
            activity_->fitDays(activityScroll_->viewport()->width());
        }
        statusLine_->setText(QStringLiteral("Most in one day: %1").arg(activity_->grid().maximum()));
        return;
    }
    // An empty summary means every day and file was searched without a problem.
    const std::string problems = problemSummary(batch.outcome);
    statusLine_->setText(problems.empty() ? QStringLiteral("Every day and file searched.")
                                          : QString::fromStdString(problems));
}

// Setting the tab to Results (index 0) does not start a count; the search then runs with the unit
// and day filled in from the cell.
void frmHistory::searchCell(int unit, DayNumber day) {
    units_->setText(QString::number(unit));
    fromDay_->setDate(dateOf(day));
    toDay_->setDate(dateOf(day));
    tabs_->setCurrentIndex(0);
    startSearch();
}

// The selection lists rows in the order they were picked, so it is sorted into model order first;
// with nothing selected, every row is chosen. The pointers point into the model's rows and hold
// only until the model changes.
std::vector<const HistoryRow*> frmHistory::chosenRows() const {
    std::vector<const HistoryRow*> chosen;
    const auto& rows = model_->rows();
    QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        for (const HistoryRow& row : rows) chosen.push_back(&row);
        return chosen;
    }
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : selected) chosen.push_back(&rows[static_cast<std::size_t>(index.row())]);
    return chosen;
}

// Returns the problem text when writing fails, and nothing when the file was written.
std::optional<QString> frmHistory::exportCsv(const QString& path) const {
    return writeHistoryCsv(path, logFolder_, chosenRows(), model_->unitNames());
}

void frmHistory::exportChosen() {
    // A set exportChooser_ takes the place of the save dialog.
    const QString path = exportChooser_ ? exportChooser_()
                                        : QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"),
                                                                       QStringLiteral("history.csv"),
                                                                       QStringLiteral("CSV Files(*.csv)"));
    // An empty path means the choice was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    if (const auto problem = exportCsv(path)) {
        statusLine_->setText(*problem);
        return;
    }
    const auto written = static_cast<long>(chosenRows().size());
    QString text = (written == 1 ? QStringLiteral("%1 row exported to %2") : QStringLiteral("%1 rows exported to %2"))
                       .arg(written)
                       .arg(path);
    // The note is added only when the model kept fewer rows than were found and all of the kept
    // rows were exported.
    if (found_ > model_->rowCount() && written == model_->rowCount())
        text += QStringLiteral(" (the rows kept of %1 found; corvanta --find exports them all)").arg(found_);
    statusLine_->setText(text);
}

QString frmHistory::printableText() const { return historyPrintText(chosenRows()); }

}  // namespace corvanta
