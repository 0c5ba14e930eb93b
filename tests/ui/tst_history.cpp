// The History window: its checks next to the fields, rows streamed from a
// small archive, the export, the activity picture and its clicks, and the
// Alarms menu's way to it.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "document/line_buffer.h"
#include "history/history_csv.h"
#include "monitor/line_times.h"
#include "station_fixture.h"
#include "ui/frm_document.h"
#include "ui/large_text_view.h"
#include "ui/frm_history.h"
#include "ui/window_set.h"
#include "ui/history_views.h"
#include "ui/unit_windows.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// Creates any missing parent folders first, then writes the bytes in binary mode so the CRLF and
// bare LF endings reach the file exactly as given.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two days of logs and events; 2 March has no folder.
void makeArchive(const std::filesystem::path& root) {
    write(root / "03-01-2026" / "Address03.txt", "boot ok\r\nTEMP high 41\r\nlone lf temp\nlast\r\n");
    // The file opens with the byte 0xFF, and the search expects it back as U+00FF, so each log
    // byte is read as one character.
    write(root / "03-01-2026" / "Address07.txt", std::string("\xff temp\r\n"));
    write(root / "03-03-2026" / "Address03.txt", "temp low\r\n");
    // On 1 March, unit 03 has two ALARM-ON events and unit 07 has one, which is where the activity
    // counts of 2 and 1 come from. Unit 07's entry is the file's third line.
    write(root / "Events" / "2026-03-01.txt",
          "2026-03-01 10:00:00 ALARM-ON unit 03\r\n2026-03-01 12:00:00 ALARM-ON unit 03\r\n"
          "2026-03-01 12:30:00 ALARM-ON unit 07\r\n");
}

// Flattens the results model into one string per row, with the cells in model column order joined
// by '|'. An empty cell shows as "||", for example a row with no time and no unit name.
QStringList tableRows(const frmHistory& window) {
    QStringList rows;
    const auto& model = window.results();
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Both days are parsed as ISO dates, yyyy-MM-dd, before being set on the two date edits.
void setDays(frmHistory& window, const char* from, const char* to) {
    window.fromDay()->setDate(QDate::fromString(QString::fromLatin1(from), Qt::ISODate));
    window.toDay()->setDate(QDate::fromString(QString::fromLatin1(to), Qt::ISODate));
}

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    // Makes C library local time UTC for the whole run, so the results don't depend on the host's
    // time zone.
    void initTestCase() {
        qputenv("TZ", "UTC0");
        tzset();
    }

    // Each case sets exactly one wrong field. The refused search must put its message beside that
    // field only, start nothing and leave the table empty.
    void wrongFieldsAreNamedNextToThemAndNothingIsSearched() {
        QTemporaryDir logs;
        makeArchive(logs.path().toStdString());
        frmHistory window(logs.path().toStdString());
        struct Case {
            const char* units;
            const char* from;
            const char* to;
            const char* text;
            bool regex;
            QLabel* label;
            QString message;
        };
        // Units run 0 to 63 and must be written low-high. The days must not run backwards, and
        // with regex on, the text must compile.
        const Case cases[] = {
            {"7-3", "2026-03-01", "2026-03-03", "", false, window.unitsError(),
             "Units: 7-3 runs the wrong way round: write 3-7."},
            {"99", "2026-03-01", "2026-03-03", "", false, window.unitsError(),
             "Units: 99 is not a unit: units are 0 to 63."},
            {"", "2026-03-03", "2026-03-01", "", false, window.daysError(),
             "Days: the to-day 2026-03-01 is before the from-day 2026-03-03."},
            {"", "2026-03-01", "2026-03-03", "temp(", true, window.textError(),
             "Text: not a valid regular expression"},
        };
        for (const Case& c : cases) {
            window.units()->setText(QString::fromLatin1(c.units));
            setDays(window, c.from, c.to);
            window.text()->setText(QString::fromLatin1(c.text));
            window.regex()->setChecked(c.regex);
            // startSearch returns false when a field is refused, and in that case no background
            // search is running.
            QVERIFY(!window.startSearch());
            // The check uses startsWith because the regular expression message can carry the
            // parser's own detail after the fixed prefix.
            QVERIFY2(c.label->text().startsWith(c.message), qPrintable(c.label->text()));
            // The other labels must be empty, so a message left from the previous case would fail
            // here.
            for (QLabel* other : {window.unitsError(), window.daysError(), window.textError()})
                if (other != c.label) QVERIFY(other->text().isEmpty());
            QVERIFY(!window.isRunning());
            QCOMPARE(window.results().rowCount(), 0);
        }
    }

    // Every wrong field at once, each beside its field; the bar, full after
    // a search that went through everything, reads empty once nothing is.
    void severalWrongFieldsAreNamedTogetherAndTheBarEmpties() {
        QTemporaryDir logs;
        makeArchive(logs.path().toStdString());
        frmHistory window(logs.path().toStdString());
        window.show();
        // The bar starts at zero before any search has run.
        QCOMPARE(window.progress()->value(), 0);
        setDays(window, "2026-03-03", "2026-03-03");
        // The text is empty, so every line matches. The 3 March folder holds only unit 03's single
        // line, which gives the singular "1 row".
        QVERIFY(window.startSearch());
        QTRY_VERIFY(!window.isRunning());
        QCOMPARE(window.countLabel()->text(), QStringLiteral("1 row"));
        // A search that went through every file leaves the bar at its maximum.
        QCOMPARE(window.progress()->value(), window.progress()->maximum());

        window.units()->setText(QStringLiteral("99"));
        setDays(window, "2026-03-03", "2026-03-01");
        window.text()->setText(QStringLiteral("temp("));
        window.regex()->setChecked(true);
        // All three fields are wrong at once, and each gets its own message rather than only the
        // first one found.
        QVERIFY(!window.startSearch());
        QCOMPARE(window.unitsError()->text(), QStringLiteral("Units: 99 is not a unit: units are 0 to 63."));
        QCOMPARE(window.daysError()->text(),
                 QStringLiteral("Days: the to-day 2026-03-01 is before the from-day 2026-03-03."));
        QVERIFY2(window.textError()->text().startsWith(QStringLiteral("Text: not a valid regular expression")),
                 qPrintable(window.textError()->text()));
        // A refused search drops the bar back to its minimum and empties the earlier rows.
        QCOMPARE(window.progress()->value(), window.progress()->minimum());
        QCOMPARE(window.results().rowCount(), 0);

        // A character no log holds is named with the other fields too.
        window.text()->setText(QString::fromUtf8("\u2603"));
        // The text check still runs alongside the other fields, now for a character outside the
        // range a log can hold.
        QVERIFY(!window.startSearch());
        QVERIFY(!window.unitsError()->text().isEmpty() && !window.daysError()->text().isEmpty());
        QCOMPARE(window.textError()->text(),
                 QStringLiteral("Text: it has a character that no log can hold (above U+00FF)."));

        // Counting names both of its fields as well.
        QVERIFY(!window.startCount());
        // startCount checks units and days the same way and fills both labels.
        QVERIFY(!window.unitsError()->text().isEmpty() && !window.daysError()->text().isEmpty());
    }

    // At the window's first size the whole day shows in both date fields.
    void theDateFieldsShowTheWholeDay() {
        // No archive is made, because only the widths of the date fields are checked.
        QTemporaryDir logs;
        frmHistory window(logs.path().toStdString());
        setDays(window, "2026-12-18", "2026-12-28");
        window.show();
        // The test waits until the window is exposed so the layout has given the fields their real
        // sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (QDateEdit* edit : {window.fromDay(), window.toDay()}) {
            // A QDateEdit draws its text in an inner QLineEdit, and this finds it.
            const auto* field = edit->findChild<QLineEdit*>();
            QVERIFY(field != nullptr);
            QCOMPARE(field->text(), edit->date().toString(QStringLiteral("yyyy-MM-dd")));
            // This is the pixel width of the date in the field's own font. If the contents rect
            // were narrower, part of the date would be cut off.
            const int needed = field->fontMetrics().horizontalAdvance(field->text());
            QVERIFY2(field->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1 < %2").arg(field->contentsRect().width()).arg(needed)));
        }
    }

    // Matching is case-insensitive: "TEMP" finds "temp" too. Rows come ordered by day, then unit,
    // then line, and "boot ok" and "last" don't match.
    void rowsStreamInAndExportAsCsv() {
        QTemporaryDir logs;
        makeArchive(logs.path().toStdString());
        frmHistory window(logs.path().toStdString());
        window.show();
        setDays(window, "2026-03-01", "2026-03-03");
        window.text()->setText(QStringLiteral("TEMP"));
        QVERIFY(window.startSearch());
        QTRY_VERIFY(!window.isRunning());
        QCOMPARE(tableRows(window), QStringList({"2026-03-01||03||log|2|TEMP high 41",
                                                 "2026-03-01||03||log|3|lone lf temp",
                                                 QString::fromUtf8("2026-03-01||07||log|1|\u00ff temp"),
                                                 "2026-03-03||03||log|1|temp low"}));
        QCOMPARE(window.countLabel()->text(), QStringLiteral("4 rows"));
        // 2 March has no folder, and the status line names that day instead of failing the search.
        QCOMPARE(window.statusLine()->text(), QStringLiteral("1 day without a folder: 2026-03-02"));

        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("found.csv"));
        // The third row, unit 07, is selected, and the file written holds only that row.
        window.table()->selectRow(2);
        // nullopt means the export succeeded; a refusal comes back as a message.
        QCOMPARE(window.exportCsv(csv), std::nullopt);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The CSV puts name last, unlike the table. U+00FF is written as UTF-8 (C3 BF), and lines
        // end in CRLF.
        QCOMPARE(file.readAll(), QByteArray("day,time,unit,source,line,text,name\r\n2026-03-01,,07,log,1,\xc3\xbf temp,\r\n"));
        // The chooser stands in for the file dialog, so the button click writes without asking
        // anyone.
        window.setExportChooser([&out] { return out.filePath(QStringLiteral("chosen.csv")); });
        window.findChild<QPushButton*>(QStringLiteral("exportCsv"))->click();
        // The button uses the same selection, so it also reports one row.
        QCOMPARE(window.statusLine()->text(), QStringLiteral("1 row exported to ") + out.filePath(QStringLiteral("chosen.csv")));
        // Never into the log folder.
        const auto refused = window.exportCsv(logs.filePath(QStringLiteral("03-01-2026/found.csv")));
        // Any path inside the log folder is refused with a message, and the test checks that
        // nothing was written there.
        QVERIFY(refused && refused->startsWith(QStringLiteral("Nothing is written into the log folder")));
        QVERIFY(!QFile::exists(logs.filePath(QStringLiteral("03-01-2026/found.csv"))));
        // The printable text lays the columns out at fixed widths, with the empty time and name
        // padded with spaces.
        QVERIFY(window.printableText().contains(QStringLiteral("2026-03-01            07    log           1  ")));
    }

    // startCount fills a grid indexed by unit and by day offset from the from-day. The value at
    // (3, 0) is unit 03 on 2026-03-01.
    void activityCountsAlarmsAndAClickSearchesThatCell() {
        QTemporaryDir logs;
        makeArchive(logs.path().toStdString());
        frmHistory window(logs.path().toStdString());
        window.show();
        setDays(window, "2026-03-01", "2026-03-03");
        window.units()->setText(QStringLiteral("3,7"));
        QVERIFY(window.startCount());
        QTRY_VERIFY(!window.isRunning());
        ActivityView* view = window.activity();
        QCOMPARE(view->grid().at(3, 0), 2L);
        QCOMPARE(view->grid().at(7, 0), 1L);
        QCOMPARE(view->toolTipFor(3, 0), QStringLiteral("Unit 03, 2026-03-01: 2 alarm-on events"));
        // A day with no events still has a cell and a tooltip that says 0.
        QCOMPARE(view->toolTipFor(7, 2), QStringLiteral("Unit 07, 2026-03-03: 0 alarm-on events"));
        QVERIFY(view->cellRect(5, 0).isNull());  // only the units asked for are drawn

        // The text is cleared so the search started by the click matches every line of that unit
        // and day.
        window.text()->clear();
        window.tabs()->setCurrentIndex(1);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->cellRect(7, 0).center());
        QCOMPARE(window.tabs()->currentIndex(), 0);
        QCOMPARE(window.units()->text(), QStringLiteral("7"));
        QTRY_VERIFY(!window.isRunning());
        QCOMPARE(tableRows(window), QStringList({QString::fromUtf8("2026-03-01||07||log|1|\u00ff temp"),
                                                 "2026-03-01|12:30:00|07||event|3|ALARM-ON unit 07"}));
    }

    void alarmsMenuOpensItAndARowOpensItsFileAtItsLine() {
        StationFixture f;
        f.startAndConfirm(false);
        makeArchive(f.station.logFolder);
        auto* alarms = f.main.menuBar()->findChild<QMenu*>(QStringLiteral("mnuAlarms"));
        QVERIFY(alarms != nullptr);
        const auto actions = alarms->actions();
        // History is the last entry in the Alarms menu.
        QCOMPARE(actions.last()->objectName(), QStringLiteral("SubHistory"));
        QCOMPARE(actions.last()->text(), QStringLiteral("&History..."));
        actions.last()->trigger();
        // The main window keeps the History window it opened, and the test gets it from there.
        frmHistory* window = f.main.windows().history();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QStringLiteral("History"));

        setDays(*window, "2026-03-01", "2026-03-01");
        window->units()->setText(QStringLiteral("3"));
        window->text()->setText(QStringLiteral("lone"));
        QVERIFY(window->startSearch());
        QTRY_VERIFY(!window->isRunning());
        QCOMPARE(window->results().rowCount(), 1);
        // Activating a row opens that day's file for the row's unit as a document, with the row's
        // line selected.
        emit window->table()->activated(window->results().index(0, 0));
        frmDocument* document = f.main.activeDocument();
        QVERIFY(document != nullptr);
        QVERIFY(document->windowTitle().endsWith(QStringLiteral("03-01-2026/Address03.txt")));
        QCOMPARE(document->textBox()->textCursor().selectedText(), QStringLiteral("lone lf temp"));
        // History stays in front, for the next row.
        QTRY_VERIFY(window->isActiveWindow());

        // A day's file too large to read at once opens in the background, at the line all the same.
        std::string big;
        for (int line = 1; line <= 20000; ++line) big += line == 15000 ? "needle\r\n" : "filler " + std::to_string(line) + "\r\n";
        write(f.station.logFolder / "03-03-2026" / "Address05.txt", big);
        setDays(*window, "2026-03-03", "2026-03-03");
        window->units()->setText(QStringLiteral("5"));
        window->text()->setText(QStringLiteral("needle"));
        QVERIFY(window->startSearch());
        QTRY_VERIFY(!window->isRunning());
        QCOMPARE(window->results().rowCount(), 1);
        emit window->table()->activated(window->results().index(0, 0));
        // QTRY is needed because a large file opens in the background, so the document only
        // appears after loading.
        QTRY_VERIFY(f.main.activeDocument() != nullptr && f.main.activeDocument()->isLarge());
        const LargeTextView* view = f.main.activeDocument()->largeView();
        const std::string& bytes = view->text().bytes();
        // The large view's selection covers exactly the found text.
        QCOMPARE(bytes.substr(view->selectionStart(), view->selectionEnd() - view->selectionStart()), std::string("needle"));
        QCOMPARE(view->text().lineOf(view->selectionStart()), std::size_t{14999});
    }

    // The unit's name beside its number and in the export, each logged line's
    // arrival time, and a wrong field that leaves no answer to other fields.
    void namesTimesAndAWrongFieldClearingTheRows() {
        QTemporaryDir logs;
        makeArchive(logs.path().toStdString());
        // The station's record of line 2's arrival ("TEMP high 41" at offset 9).
        write(std::filesystem::path(logs.path().toStdString()) / "03-01-2026" / "Address03.times",
              timeRecord(9, "TEMP high 41", "2026-03-01T09:15:02+01:00") + "\r\n");
        // The window picks up the .times file written beside the day's log.
        frmHistory window(logs.path().toStdString());
        UnitNames names;
        // The name is given as UTF-8 bytes and must come back as the same text in the table and in
        // the export.
        names[3] = "Pompe \xc3\xa0 eau";
        window.setUnitNames(names);
        window.show();
        setDays(window, "2026-03-01", "2026-03-01");
        window.units()->setText(QStringLiteral("3"));
        window.text()->setText(QStringLiteral("temp"));
        QVERIFY(window.startSearch());
        QTRY_VERIFY(!window.isRunning());
        const QString pump = QString::fromUtf8("Pompe \u00e0 eau");
        // Only the line with an arrival record gets a time. It is shown as 09:15:02, in the
        // record's own offset rather than converted to the test's UTC. With units limited to 3,
        // unit 07's line drops out.
        QCOMPARE(tableRows(window), QStringList({"2026-03-01|09:15:02|03|" + pump + "|log|2|TEMP high 41",
                                                 "2026-03-01||03|" + pump + "|log|3|lone lf temp"}));
        // The time cell's tooltip holds the whole recorded stamp.
        QCOMPARE(window.results().index(0, HistoryResultsModel::Time).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("2026-03-01T09:15:02+01:00"));
        QTemporaryDir out;
        const QString csv = out.filePath(QStringLiteral("named.csv"));
        // Nothing is selected here, and both rows are exported.
        QCOMPARE(window.exportCsv(csv), std::nullopt);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // In the CSV, the time column holds the full stamp, not the shortened time the table
        // shows.
        QCOMPARE(file.readAll(), QByteArray("day,time,unit,source,line,text,name\r\n"
                                            "2026-03-01,2026-03-01T09:15:02+01:00,03,log,2,TEMP high 41,Pompe \xc3\xa0 eau\r\n"
                                            "2026-03-01,,03,log,3,lone lf temp,Pompe \xc3\xa0 eau\r\n"));

        // A refused search also clears the rows and the count label left by the last good search.
        window.units()->setText(QStringLiteral("99"));
        QVERIFY(!window.startSearch());
        QCOMPARE(window.results().rowCount(), 0);
        QCOMPARE(window.countLabel()->text(), QString());
    }

    // Counted as soon as its tab opens; named rows, labelled days, a legend
    // and cells to point at; zoom for a long range.
    void activityIsCountedWhenItsTabOpens() {
        QTemporaryDir logs;
        makeArchive(logs.path().toStdString());
        frmHistory window(logs.path().toStdString());
        UnitNames names;
        names[7] = "Fire panel east";
        window.setUnitNames(names);
        window.show();
        setDays(window, "2026-03-01", "2026-03-03");
        window.units()->setText(QStringLiteral("3,7"));
        // Opening the activity tab starts a count by itself.
        window.tabs()->setCurrentIndex(1);
        QVERIFY(window.isRunning());
        QTRY_VERIFY(!window.isRunning());
        ActivityView* view = window.activity();
        // The range is inclusive, so 1 to 3 March gives 3 days.
        QCOMPARE(view->grid().days, 3);
        QCOMPARE(view->grid().at(3, 0), 2L);
        QCOMPARE(view->unitLabel(7), QStringLiteral("Unit 07 Fire panel east"));
        QCOMPARE(view->labelledDays().front(), 0);
        // Even at the starting zoom, a cell is at least 16 pixels each way, big enough to point
        // at.
        QVERIFY(view->cellRect(3, 0).height() >= 16);
        QVERIFY(view->cellRect(3, 0).width() >= 16);
        const int wide = view->cellWidth();
        window.findChild<QPushButton*>(QStringLiteral("zoomOut"))->click();
        // The zoom-out button narrows the cells.
        QVERIFY(view->cellWidth() < wide);
        // Twenty steps out stop at kNarrowestCell instead of going below it, and some day labels
        // remain.
        for (int i = 0; i < 20; ++i) view->zoom(-1);
        QCOMPARE(view->cellWidth(), ActivityView::kNarrowestCell);
        QVERIFY(!view->labelledDays().empty());

        // A wrong field: the picture that answered the old ones goes.
        setDays(window, "2026-03-03", "2026-03-01");
        // A refused count empties the grid, so the picture no longer answers the old fields.
        QVERIFY(!window.startCount());
        QCOMPARE(view->grid().days, 0);
    }

    // Opened during the day, a unit's window shows what the unit logged
    // before, each line with its time, then the lines that come after; none twice.
    void aUnitWindowOpensWithTheLinesOfTheDaySoFar() {
        StationFixture f;
        f.startAndConfirm(false);
        f.receiveReply("05", "first\r\n");
        // The fixture clock's second is set to 7 before the second line arrives, so that line's
        // time ends in :07.
        f.clock.time.second = 7;
        f.receiveReply("05", "second\r\n");
        // The window opens after two lines and before the third, so it must take the earlier lines
        // from the day's log and then follow live lines without repeating any.
        f.main.unitWindows().openUnitWindow(5);
        f.receiveReply("05", "meanwhile\r\n");
        auto* window = f.main.findChild<frmDocument*>();
        QVERIFY(window != nullptr);
        // The earlier lines come in asynchronously, so the test waits for the whole text and then
        // for takingEarlierLines to be false.
        QTRY_COMPARE(window->text(), QStringLiteral("first\r\nsecond\r\nmeanwhile\r\n"));
        QVERIFY(!window->takingEarlierLines());
        // Builds the expected stamp prefix yyyy-MM-ddThh:mm: from the fixture clock, with every
        // field zero-padded.
        const QString day = QStringLiteral("%1-%2-%3T%4:%5:")
                                .arg(f.clock.time.year, 4, 10, QLatin1Char('0'))
                                .arg(f.clock.time.month, 2, 10, QLatin1Char('0'))
                                .arg(f.clock.time.day, 2, 10, QLatin1Char('0'))
                                .arg(f.clock.time.hour, 2, 10, QLatin1Char('0'))
                                .arg(f.clock.time.minute, 2, 10, QLatin1Char('0'));
        // Index 1 is "second", so lineTime counts lines from zero.
        QVERIFY2(window->lineTime(1).startsWith(day + QStringLiteral("07")), qPrintable(window->lineTime(1)));
        // The line that arrived after the window opened also has a time.
        QVERIFY(!window->lineTime(2).isEmpty());
    }
};

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
