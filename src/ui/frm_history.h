#pragma once
// frmHistory: search what the units reported and the journal recorded over a
// range of days, see where alarms cluster, export and print what was found.
// The search runs on a thread of its own; the window takes its rows in
// batches on a timer and never waits for the disk. It only reads the log
// folder.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "history/history_csv.h"
#include "history/history_runner.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTimer;

namespace corvanta {

class ActivityView;
class HistoryResultsModel;

class frmHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTakeEveryMs = 50;
    // Rows put into the table at one take: more would hold the window's
    // thread too long while the view takes them in.
    static constexpr std::size_t kRowsPerTake = 5000;

    explicit frmHistory(std::filesystem::path logFolder, QWidget* parent = nullptr);
    ~frmHistory() override;

    // Checks the fields, says what is wrong next to them, and searches only
    // when all are right; false when it did not start.
    bool startSearch();
    bool startCount();
    void cancelSearch();
    bool isRunning() const;

    // The selected rows, or all when none is selected, as CSV into path;
    // a message for the status line when it cannot be written.
    std::optional<QString> exportCsv(const QString& path) const;
    // The same rows as lines of text, for the printer.
    QString printableText() const;
    // Each unit's name, shown beside its number and exported.
    void setUnitNames(const UnitNames& names);
    // Asks where to export; by default a save dialog.
    void setExportChooser(std::function<QString()> chooser) { exportChooser_ = std::move(chooser); }

    QDateEdit* fromDay() const { return fromDay_; }
    QDateEdit* toDay() const { return toDay_; }
    QLineEdit* units() const { return units_; }
    QLineEdit* text() const { return text_; }
    QCheckBox* regex() const { return regex_; }
    QComboBox* sources() const { return sources_; }
    QComboBox* measure() const { return measure_; }
    QLabel* daysError() const { return daysError_; }
    QLabel* unitsError() const { return unitsError_; }
    QLabel* textError() const { return textError_; }
    QLabel* countLabel() const { return countLabel_; }
    QLabel* statusLine() const { return statusLine_; }
    QProgressBar* progress() const { return progress_; }
    QTableView* table() const { return table_; }
    QTabWidget* tabs() const { return tabs_; }
    ActivityView* activity() const { return activity_; }
    const HistoryResultsModel& results() const { return *model_; }

signals:
    // Double-click or Enter on a row: the file it came from, at its line.
    void openLine(const QString& path, int line);
    void printRequested(const QString& text);

private:
    struct Fields {
        DayNumber from;
        DayNumber to;
        UnitSet units;
        bool allUnits;
        bool unitsRight;
    };
    // The days and units as the form holds them, a wrong units field named
    // beside it; every other error cleared.
    Fields readFields();
    void clearErrors();
    // A field is wrong: nothing under way goes on, and nothing shown stays
    // as though it answered the fields.
    void dropStale(bool rows);
    void takeResults();
    void finish(HistoryBatch& batch);
    void setRunning(bool running);
    void searchCell(int unit, DayNumber day);
    void exportChosen();
    std::vector<const HistoryRow*> chosenRows() const;

    std::filesystem::path logFolder_;
    HistoryRunner runner_;
    bool running_ = false;
    long found_ = 0;  // rows the last search found, kept or not
    bool counting_ = false;
    UnitSet countedUnits_{};
    ActivityMeasure countedMeasure_ = ActivityMeasure::AlarmsOn;
    std::function<QString()> exportChooser_;

    QDateEdit* fromDay_;
    QDateEdit* toDay_;
    QLineEdit* units_;
    QLineEdit* text_;
    QCheckBox* regex_;
    QComboBox* sources_;
    QComboBox* measure_;
    QLabel* daysError_;
    QLabel* unitsError_;
    QLabel* textError_;
    QPushButton* search_;
    QPushButton* count_;
    QPushButton* cancel_;
    QPushButton* export_;
    QPushButton* print_;
    QPushButton* zoomIn_;
    QPushButton* zoomOut_;
    QLabel* countLabel_;
    QLabel* statusLine_;
    QProgressBar* progress_;
    QTabWidget* tabs_;
    QScrollArea* activityScroll_;
    QTableView* table_;
    HistoryResultsModel* model_;
    ActivityView* activity_;
    QTimer* takeTimer_;
};

}  // namespace corvanta
