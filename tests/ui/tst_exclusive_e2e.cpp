// The Remote Keyboard and the clock dialog end to end: the real windows on the
// offscreen platform, the real port layer, and the unit simulator on a
// pseudo-terminal. The operator's answers are scripted.
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "clock/clock_dialog.h"
#include "platform/qt_station.h"
#include "protocol/frames.h"
#include "station_fixture.h"
#include "ui/frm_remote.h"
#include "ui/frm_set_td.h"
#include "ui/frm_setting.h"
#include "ui/picker.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// The text a row of the remote screen shows, empty cells as blanks.
std::string rowText(const RemoteScreen& screen, int row) {
    // The string gets one character per column whether the cell is filled or not, so it is always
    // kColumns long and a position found in it is the column itself: find("12345678+") == 8 means
    // the run starts in column 8.
    std::string text;
    for (int col = 0; col < RemoteScreen::kColumns; ++col) {
        const RemoteCell& cell = screen.cell(row, col);
        text += cell.filled ? cell.text : ' ';
    }
    return text;
}

}  // namespace

class ExclusiveEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The unit simulator. With --trace it writes one line per frame it sees, and these lines fill
    // trace_.
    QProcess sim_;
    QStringList trace_;
    // Bytes read after the last newline, kept until the rest of their line arrives.
    QByteArray partial_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<Mdimain> main_;
    std::unique_ptr<RecordingBeeper> beeper_;
    std::unique_ptr<QtStation> station_;

    Station& station() { return station_->station(); }
    SessionState& state() { return station().state; }

    // Trace lines from index from on that hold text.
    int count(const QString& text, int from = 0) const {
        int n = 0;
        // contains() gives a bool, so this counts the lines that hold the text, not how often it
        // occurs.
        for (int i = from; i < trace_.size(); ++i) n += trace_[i].contains(text);
        return n;
    }
    // Addresses polled after trace line from, in order.
    QList<int> polledAfter(int from) const {
        QList<int> addresses;
        for (int i = from; i < trace_.size(); ++i) {
            // A poll line has the two-digit address just after " <- " and " poll" right after
            // that. For "... <- 05 poll", mid(at + 4, 2) gives "05", which becomes 5.
            const int at = trace_[i].indexOf(" <- ");
            if (at < 0 || trace_[i].mid(at + 6, 5) != QLatin1String(" poll")) continue;
            addresses << trace_[i].mid(at + 4, 2).toInt();
        }
        return addresses;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        // The link path lives in the temporary directory. It is stored as Ports/Com1 so that the
        // station opens the simulator's pseudo-terminal and not a real port.
        const QString link = dir_.filePath("com1");
        QSettings settings(QStringLiteral("Corvanta"), QStringLiteral("Corvanta"));
        settings.setValue(QStringLiteral("Ports/Com1"), link);
        settings.setValue(QStringLiteral("Logs/Folder"), dir_.filePath("logs"));
        settings.sync();

        trace_.clear();
        partial_.clear();
        // Output can arrive in pieces that split a line. Only complete lines go into trace_, and
        // the rest waits in partial_ for the next read.
        connect(&sim_, &QProcess::readyReadStandardOutput, this, [this] {
            partial_ += sim_.readAllStandardOutput();
            int end;
            while ((end = partial_.indexOf('\n')) >= 0) {
                trace_ << QString::fromLatin1(partial_.left(end));
                partial_.remove(0, end + 1);
            }
        });
        // The simulator's clock starts at a fixed moment, 2007-08-22 16:50:05. The clock test
        // expects to read "2208071650" back from unit 05.
        sim_.start(QStringLiteral(UNITSIM_PATH), {"--link", link, "--units", "00-07", "--trace", "--clock", "2007-08-22 16:50:05"});
        QVERIFY(sim_.waitForStarted());
        // The simulator creates the link only after it has started, and the station must not try
        // to open the port before the link exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link), 10000);

        dialogs_ = std::make_unique<ScriptedDialogs>();
        main_ = std::make_unique<Mdimain>(*dialogs_);
        // The end-of-program action is replaced by one that does nothing.
        main_->setEndProgram([] {});
        beeper_ = std::make_unique<RecordingBeeper>();
        station_ = std::make_unique<QtStation>(*main_, *beeper_);
        // QtStation is built from the main window, and the main window is then given that station
        // back.
        main_->setStation(station_->station());
        main_->start();
        // The settings are confirmed with option32 checked. The Remote Keyboard test then chooses
        // its unit from combo32.
        main_->settingsDialog()->option32()->setChecked(true);
        main_->settingsDialog()->confirm();
        // If the port failed to open, the messages the dialogs collected become the failure text.
        QVERIFY2(!state().portOpenFailed, qPrintable(dialogs_->messages.join('\n')));
        // Each test starts only once polling is running, with at least three polls seen.
        QTRY_VERIFY_WITH_TIMEOUT(polledAfter(0).size() >= 3, 10000);
    }

    // The teardown runs in reverse order of setup. The station is detached before it is destroyed,
    // and the station goes before the main window it was built from.
    void cleanup() {
        main_->detachStation();
        station_.reset();
        main_.reset();
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) sim_.kill();
        // Without this, the connect in the next init would add a second reader to sim_ and every
        // line would be traced twice.
        disconnect(&sim_, nullptr, this, nullptr);
        // On failure, the last 30 trace lines are printed to show what the simulator saw.
        if (QTest::currentTestFailed()) qWarning("%s", qPrintable(trace_.mid(trace_.size() - 30).join('\n')));
    }

    void remoteKeyboardDrivesTheUnitsMenu() {
        main_->findChild<QAction*>("SubRemoteKeyboard")->trigger();
        frmRemote* window = main_->remoteKeyboard();
        QVERIFY(window && window->isVisible());
        // A poll already under way may finish; none starts after it.
        const int opened = trace_.size();
        QTest::qWait(400);
        QVERIFY(polledAfter(opened).size() <= 1);

        // Entry 5 selects address 05, which the PROGRAMM frame below carries.
        emit window->combo32()->activated(5);
        dialogs_->answerYes = true;
        const int asked = trace_.size();
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        // The trace shows control bytes by their names, such as <SOH>. The frame must appear
        // exactly once after the click.
        QTRY_VERIFY_WITH_TIMEOUT(count("<SOH>05<STX>]PROGRAMM<ETX>", asked) == 1, 5000);
        const RemoteScreen& screen = state().remoteScreen;
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 1).find("PROGRAMMING") != std::string::npos, 5000);
        // The selected entry is highlighted: its cells on white.
        auto highlightedRow = [&screen] {
            for (int row = 2; row <= RemoteScreen::kRows; ++row)
                if (screen.cell(row, 2).white && screen.cell(row, 2).filled) return row;
            return 0;
        };
        QTRY_VERIFY(highlightedRow() != 0);
        const int first = highlightedRow();

        QTest::mouseClick(window->key(2), Qt::LeftButton);  // Down
        QTRY_VERIFY_WITH_TIMEOUT(highlightedRow() == first + 1, 5000);
        QTest::mouseClick(window->key(1), Qt::LeftButton);  // Up
        QTRY_VERIFY_WITH_TIMEOUT(highlightedRow() == first, 5000);
        QTest::mouseClick(window->key(3), Qt::LeftButton);  // Enter opens the entry
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 1).find("PROGRAMMING") == std::string::npos, 5000);
        QTest::mouseClick(window->key(3), Qt::LeftButton);  // and goes back
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 1).find("PROGRAMMING") != std::string::npos, 5000);

        // The zones entry edits a value on the unit's display: a highlighted
        // run ended by "@" (drawn "+"), a run ended by an "@" drawn ">", and
        // text placed outside the grid that draws nothing.
        QTest::mouseClick(window->key(2), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(highlightedRow() == first + 1, 5000);
        QTest::mouseClick(window->key(3), Qt::LeftButton);
        // The highlight covers columns 8 to 15 and stops before the "+" in column 16.
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 5).find("12345678+") == 8, 5000);
        for (int col = 8; col < 16; ++col) QVERIFY(screen.cell(5, col).white);
        QVERIFY(!screen.cell(5, 16).white);
        QCOMPARE(rowText(screen, 11).substr(1, 28), std::string("/B erase /X save Enter back>"));
        QCOMPARE(rowText(screen, 3).substr(1, 7), std::string("2 Zones"));
        // Column 40 stays blank because the text placed outside the grid drew nothing.
        QCOMPARE(rowText(screen, 3)[40], ' ');
        QTest::mouseClick(window->key(5), Qt::LeftButton);  // Erase character
        // Erasing one digit moves the "+" left to column 15, and column 16 becomes a blank.
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 5).find("1234567+ ") == 8, 5000);
        QTest::mouseClick(window->key(6), Qt::LeftButton);  // Save String input
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 7).find("Saved: 1234567 ") == 1, 5000);
        QTest::mouseClick(window->key(3), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 1).find("PROGRAMMING") != std::string::npos, 5000);
        // Across the whole session, no poll started after the one that may have been under way at
        // opening.
        QCOMPARE(polledAfter(opened).size() <= 1, true);

        // A confirmed Reset ends the session once its frame is out.
        const int reset = trace_.size();
        QTest::mouseClick(window->key(4), Qt::LeftButton);
        // Reset asks before it sends anything. The question is recorded as "title|text".
        QCOMPARE(dialogs_->questions.last(), QStringLiteral("Reset Button|Do you want to exit Programming mode?"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        QVERIFY(!state().exclusiveMode);
        QVERIFY(main_->isVisible());
        QCOMPARE(count("<SOH>05<STX>/R<ETX>", reset), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!polledAfter(reset).isEmpty(), 5000);
        // Once the session ends, polling starts again from address 0.
        QCOMPARE(polledAfter(reset).first(), 0);
    }

    void closingTheRemoteKeyboardSendsNothing() {
        main_->findChild<QAction*>("SubRemoteKeyboard")->trigger();
        QPointer<frmRemote> window = main_->remoteKeyboard();
        QTest::qWait(100);
        dialogs_->answerYes = false;
        // When the answer is No, close() is refused and the session stays exclusive.
        QVERIFY(!window->close());
        QVERIFY(state().exclusiveMode);

        dialogs_->answerYes = true;
        const int closed = trace_.size();
        QVERIFY(window->close());
        // When the answer is Yes, the window is destroyed, not just hidden, so the QPointer
        // becomes null.
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!polledAfter(closed).isEmpty(), 5000);
        QCOMPARE(polledAfter(closed).first(), 0);
        // Every frame sent after closing must be a poll, so the close itself wrote no frame to the
        // unit.
        for (int i = closed; i < trace_.size(); ++i)
            if (trace_[i].contains(" <- ")) QVERIFY2(trace_[i].contains(" poll"), qPrintable(trace_[i]));
    }

    void clockDialogReadsAndSetsTheUnitsClock() {
        main_->findChild<QAction*>("SubSetTimeDate")->trigger();
        QPointer<frmSetTD> dialog = main_->clockDialog();
        QVERIFY(dialog && dialog->isVisible());
        const int opened = trace_.size();
        QTest::qWait(400);
        QVERIFY(polledAfter(opened).size() <= 1);

        // ComboID entry 5 addresses unit 05.
        emit dialog->picker(ComboID)->activated(5);
        // Mark the pickers so that the reply shows: a year the unit's clock does not have.
        emit dialog->picker(ComboYear)->activated(90);
        const int read = trace_.size();
        QTest::mouseClick(dialog->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(count("<SOH>05<STX><3C>READTIME<ETX>", read) == 1, 5000);
        // The year selection leaving 90 is the sign that the reply has reached the pickers.
        QTRY_VERIFY_WITH_TIMEOUT(state().clock.selection[ComboYear] != 90, 5000);
        const auto& f = state().clockFields;
        // The fields are day, month, year, hour and minute. From the simulator clock of 2007-08-22
        // 16:50 they read 22, 08, 07, 16 and 50.
        QCOMPARE(QString::fromStdString(f[0] + f[1] + f[2] + f[3] + f[4]), QStringLiteral("2208071650"));
        QCOMPARE(dialog->picker(Day31)->currentText(), QStringLiteral("22"));
        QCOMPARE(dialog->picker(ComboMonth)->currentText(), QStringLiteral("08"));

        // Another date and time, then Set Clock, and read it back.
        emit dialog->picker(ComboMonth)->activated(11);
        emit dialog->picker(Day31)->activated(24);
        emit dialog->picker(ComboMinute)->activated(57);
        emit dialog->picker(ComboSecond)->activated(0);
        const int set = trace_.size();
        QTest::mouseClick(dialog->setButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(count("<SOH>05<STX><3C>SETTIME251207165700<ETX>", set) == 1, 5000);
        // The simulator's own trace confirms that its clock now holds the new value.
        QTRY_VERIFY_WITH_TIMEOUT(count("== 05 unit clock 25 12 07 16 57 00", set) == 1, 5000);
        // The minute is moved away first, so that its return to 57 can only come from the read.
        emit dialog->picker(ComboMinute)->activated(10);
        QTest::mouseClick(dialog->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(state().clock.selection[ComboMinute] == 57, 5000);
        QCOMPARE(QString::fromStdString(f[0] + f[1] + f[2] + f[3]), QStringLiteral("25120716"));
        // The clock was set to second 00 only moments earlier, so the read must find fewer than 10
        // seconds.
        QVERIFY(state().clock.selection[ComboSecond] < 10);

        // Closing resumes polling at 00 and stops the alarm beep.
        state().alarmBeep = true;
        const int closed = trace_.size();
        QVERIFY(dialog->close());
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!state().alarmBeep);
        QTRY_VERIFY_WITH_TIMEOUT(!polledAfter(closed).isEmpty(), 5000);
        QCOMPARE(polledAfter(closed).first(), 0);
    }
};

QTEST_MAIN(ExclusiveEndToEndTest)
#include "tst_exclusive_e2e.moc"
