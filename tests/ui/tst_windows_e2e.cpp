// The Remote Keyboard, the clock dialog and the alarm summary end to end: the
// real windows on the offscreen platform, the real port layer and supervision,
// and the unit simulator on a pseudo-terminal. The operator's answers are scripted.
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QHelpEvent>
#include <QRegularExpression>
#include <memory>
#include <signal.h>

#include "clock/clock_dialog.h"
#include "platform/line_engine.h"
#include "platform/qt_system_clock.h"
#include "platform/settings.h"
#include "supervision/supervisor.h"
#include "ui/frm_alarms.h"
#include "ui/frm_status.h"
#include "ui/indicator.h"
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
    std::string text;
    for (int col = 0; col < RemoteScreen::kColumns; ++col) {
        const RemoteCell& cell = screen.cell(row, col);
        text += cell.filled ? cell.text : ' ';
    }
    return text;
}

}  // namespace

class WindowsEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QProcess sim_;
    QStringList trace_;
    QByteArray partial_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<Mdimain> main_;
    std::unique_ptr<RecordingBeeper> beeper_;
    std::unique_ptr<LineEngine> engine_;
    QtSystemClock clock_;

    // The engine's state as it is now, read on its own thread.
    SessionState state() {
        SessionState copy;
        engine_->inspect([&copy](EngineParts& engine) { copy = engine.station.state; });
        return copy;
    }

    // Trace lines from index from on that hold text.
    int count(const QString& text, int from = 0) const {
        int n = 0;
        for (int i = from; i < trace_.size(); ++i) n += trace_[i].contains(text);
        return n;
    }
    // Addresses polled after trace line from, in order.
    QList<int> polledAfter(int from) const {
        QList<int> addresses;
        for (int i = from; i < trace_.size(); ++i) {
            const int at = trace_[i].indexOf(" <- ");
            if (at < 0 || trace_[i].mid(at + 6, 5) != QLatin1String(" poll")) continue;
            addresses << trace_[i].mid(at + 4, 2).toInt();
        }
        return addresses;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        const QString link = dir_.filePath("com1");
        const auto settingsStore = openSettingsStore();
        QSettings& settings = *settingsStore;
        settings.setValue(QStringLiteral("Ports/Com1"), link);
        settings.setValue(QStringLiteral("Logs/Folder"), dir_.filePath("logs"));
        // Three poll cycles of 32 units, as by default; a loaded machine stretches them.
        settings.setValue(QStringLiteral("Supervision/SilentAfterSeconds"), 5);
        settings.sync();

        trace_.clear();
        partial_.clear();
        connect(&sim_, &QProcess::readyReadStandardOutput, this, [this] {
            partial_ += sim_.readAllStandardOutput();
            int end;
            while ((end = partial_.indexOf('\n')) >= 0) {
                trace_ << QString::fromLatin1(partial_.left(end));
                partial_.remove(0, end + 1);
            }
        });
        QStringList arguments = {"--link", link, "--units", "00-07", "--trace", "--clock", "2007-08-22 16:50:05"};
        if (QTest::currentTestFunction() == QLatin1String("alarmsReachTheSummaryAndSilentUnitsAreListed")) {
            // Unit 03 goes into alarm, answers NAK a while, then clears;
            // unit 05 answers a while, then no more.
            arguments << "-e" << "03 alarm-on \"Fire zone 3\"" << "-e" << "03 wait 4"
                      << "-e" << "03 alarm-off \"Fire zone 3 reset\"" << "-e" << "05 wait 2" << "-e" << "05 stop";
        }
        if (QTest::currentTestFunction() == QLatin1String("aLostLineTurnsTheUnitsRedUntilEachAnswersAgain")) {
            // Unit 02 in alarm throughout; the line unplugged long enough
            // to be seen lost on a loaded machine.
            arguments << "-e" << "02 alarm-on \"Fire zone 2\"" << "--unplug-for" << "6000";
        }
        sim_.start(QStringLiteral(UNITSIM_PATH), arguments);
        QVERIFY(sim_.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link), 10000);

        dialogs_ = std::make_unique<ScriptedDialogs>();
        main_ = std::make_unique<Mdimain>(*dialogs_);
        main_->setEndProgram([] {});
        beeper_ = std::make_unique<RecordingBeeper>();
        engine_ = std::make_unique<LineEngine>(*beeper_);
        main_->setLink(*engine_, clock_, dir_.filePath("logs").toStdString());
        main_->start();
        main_->settingsDialog()->option32()->setChecked(true);
        main_->settingsDialog()->confirm();
        QTRY_VERIFY2(main_->session().settingsConfirmed, qPrintable(dialogs_->messages.join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(polledAfter(0).size() >= 3, 10000);
    }

    void cleanup() {
        main_->detachStation();
        engine_.reset();
        main_.reset();
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) sim_.kill();
        disconnect(&sim_, nullptr, this, nullptr);
        if (QTest::currentTestFailed()) qWarning("%s", qPrintable(trace_.mid(trace_.size() - 30).join('\n')));
    }

    void remoteKeyboardDrivesTheUnitsMenu() {
        main_->findChild<QAction*>("SubRemoteKeyboard")->trigger();
        QTRY_VERIFY(main_->remoteKeyboard() != nullptr);
        frmRemote* window = main_->remoteKeyboard();
        QVERIFY(window && window->isVisible());
        // A poll already under way may finish; none starts after it.
        const int opened = trace_.size();
        QTest::qWait(400);
        QVERIFY(polledAfter(opened).size() <= 1);

        emit window->picker32()->activated(5);
        dialogs_->answerYes = true;
        const int asked = trace_.size();
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(count("<SOH>05<STX>]PROGRAMM<ETX>", asked) == 1, 5000);
        // What the window shows.
        const RemoteScreen& screen = main_->remoteScreen();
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
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 5).find("12345678+") == 8, 5000);
        for (int col = 8; col < 16; ++col) QVERIFY(screen.cell(5, col).white);
        QVERIFY(!screen.cell(5, 16).white);
        QCOMPARE(rowText(screen, 11).substr(1, 28), std::string("/B erase /X save Enter back>"));
        QCOMPARE(rowText(screen, 3).substr(1, 7), std::string("2 Zones"));
        QCOMPARE(rowText(screen, 3)[40], ' ');
        QTest::mouseClick(window->key(5), Qt::LeftButton);  // Erase character
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 5).find("1234567+ ") == 8, 5000);
        QTest::mouseClick(window->key(6), Qt::LeftButton);  // Save String input
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 7).find("Saved: 1234567 ") == 1, 5000);
        QTest::mouseClick(window->key(3), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rowText(screen, 1).find("PROGRAMMING") != std::string::npos, 5000);
        QCOMPARE(polledAfter(opened).size() <= 1, true);

        // A confirmed Reset ends the session once its frame is out.
        const int reset = trace_.size();
        QTest::mouseClick(window->key(4), Qt::LeftButton);
        QCOMPARE(dialogs_->questions.last(), QStringLiteral("Reset Button|Do you want to exit Programming mode?"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        QVERIFY(!state().exclusiveMode);
        QTRY_VERIFY(main_->isVisible());
        QTRY_COMPARE(count("<SOH>05<STX>/R<ETX>", reset), 1);  // the trace may come after the window hid
        QTRY_VERIFY_WITH_TIMEOUT(!polledAfter(reset).isEmpty(), 5000);
        QCOMPARE(polledAfter(reset).first(), 0);
    }

    void closingTheRemoteKeyboardSendsNothing() {
        main_->findChild<QAction*>("SubRemoteKeyboard")->trigger();
        QTRY_VERIFY(main_->remoteKeyboard() != nullptr);
        QPointer<frmRemote> window = main_->remoteKeyboard();
        QTest::qWait(100);
        dialogs_->answerYes = false;
        QVERIFY(!window->close());
        QVERIFY(state().exclusiveMode);

        dialogs_->answerYes = true;
        const int closed = trace_.size();
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!polledAfter(closed).isEmpty(), 5000);
        QCOMPARE(polledAfter(closed).first(), 0);
        for (int i = closed; i < trace_.size(); ++i)
            if (trace_[i].contains(" <- ")) QVERIFY2(trace_[i].contains(" poll"), qPrintable(trace_[i]));
    }

    void alarmsReachTheSummaryAndSilentUnitsAreListed() {
        main_->findChild<QAction*>("SubAlarmSummary")->trigger();
        frmAlarms* summary = main_->alarmSummary();
        auto rowOf = [this](RowKind kind, int unit) -> const SummaryRow* {
            static SummaryRow found;
            for (const SummaryRow& row : main_->alarmView().rows)
                if (row.kind == kind && row.unit == unit) return &(found = row);
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(RowKind::Alarm, 3) != nullptr, 5000);
        QCOMPARE(rowOf(RowKind::Alarm, 3)->state, RowState::ActiveUnacknowledged);
        QCOMPARE(rowOf(RowKind::Alarm, 3)->text, std::string("Fire zone 3"));
        // Its next NAK says nothing of the alarm: the indicator stays blue.
        QTest::qWait(2000);  // more than a poll cycle of 32 units
        QCOMPARE(main_->statusWindow(false)->indicatorColour(3), QColor(0, 0, 255));
        QVERIFY(rowOf(RowKind::Alarm, 3) != nullptr);
        summary->refresh();
        QCOMPARE(summary->table()->topLevelItem(0)->text(0), QStringLiteral("03"));

        // Acknowledged while active, it goes once the alarm-off group arrives.
        emit summary->table()->itemActivated(summary->table()->topLevelItem(0), 0);
        QTRY_COMPARE(rowOf(RowKind::Alarm, 3)->state, RowState::ActiveAcknowledged);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(RowKind::Alarm, 3) == nullptr, 10000);
        QCOMPARE(state().unitAlarm[3], std::int16_t{0});

        // Unit 05 stopped answering.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(RowKind::NoAnswer, 5) != nullptr, 20000);
        QVERIFY(rowOf(RowKind::NoAnswer, 4) == nullptr);
        QVERIFY(rowOf(RowKind::LineSilent, -1) == nullptr);

        // Everything went to the journal, nothing new to the units' day folders.
        QFile journal(dir_.filePath("logs/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray text = journal.readAll();
        for (const char* event : {" ALARM-ON unit 03", " ACKNOWLEDGED unit 03", " ALARM-OFF unit 03", " NO-ANSWER unit 05"})
            QVERIFY2(text.contains(event), text.constData());
    }

    void aLostLineTurnsTheUnitsRedUntilEachAnswersAgain() {
        StatusWindow* status = main_->statusWindow(false);
        const QColor red = toQColor(IndicatorColour::Red), yellow = toQColor(IndicatorColour::Yellow),
                     blue = toQColor(IndicatorColour::Blue);
        const auto tip = [status](int unit) {
            QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
            QApplication::sendEvent(status->indicator(unit), &event);
            return status->indicator(unit)->toolTip();
        };
        QTRY_COMPARE_WITH_TIMEOUT(status->indicatorColour(4), yellow, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(status->indicatorColour(2), blue, 10000);

        QVERIFY(::kill(static_cast<pid_t>(sim_.processId()), SIGUSR1) == 0);
        // Lost: every unit it was hearing is red, and says why.
        QTRY_COMPARE_WITH_TIMEOUT(status->indicatorColour(4), red, 5000);
        for (const int unit : {0, 2, 7}) QTRY_COMPARE_WITH_TIMEOUT(status->indicatorColour(unit), red, 5000);
        QVERIFY2(tip(4).contains(QRegularExpression(QStringLiteral("^No answer since \\d{4}-\\d\\d-\\d\\d "
                                                                    "\\d\\d:\\d\\d:\\d\\d: line lost$"),
                                                    QRegularExpression::MultilineOption)),
                 qPrintable(tip(4)));
        QVERIFY(tip(2).contains(QStringLiteral(": line lost")));
        QVERIFY(!tip(12).contains(QStringLiteral("line lost")));  // no unit answers there

        // Back: each answer colours its unit again, the one in alarm blue.
        QTRY_COMPARE_WITH_TIMEOUT(status->indicatorColour(4), yellow, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(status->indicatorColour(2), blue, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!tip(4).contains(QStringLiteral("line lost")), 5000);
        QFile journal(dir_.filePath("logs/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray text = journal.readAll();
        QVERIFY2(text.contains(" LINE-LOST line") && text.contains(" LINE-BACK line"), text.constData());
    }

    void clockDialogReadsAndSetsTheUnitsClock() {
        main_->findChild<QAction*>("SubSetTimeDate")->trigger();
        QTRY_VERIFY(main_->clockDialog() != nullptr);
        QPointer<frmSetTD> dialog = main_->clockDialog();
        QVERIFY(dialog && dialog->isVisible());
        const int opened = trace_.size();
        QTest::qWait(400);
        QVERIFY(polledAfter(opened).size() <= 1);
        // The time pickers go on with the station's clock.
        const QString second = dialog->picker(ComboSecond)->currentText();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->picker(ComboSecond)->currentText() != second, 5000);

        emit dialog->picker(ComboID)->activated(5);
        // Mark the pickers so that the reply shows: a year the unit's clock does not have.
        emit dialog->picker(ComboYear)->activated(90);
        const int read = trace_.size();
        QTest::mouseClick(dialog->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(count("<SOH>05<STX><3C>READTIME<ETX>", read) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(state().clock.selection[ComboYear] != 90, 5000);
        auto fields = [this] {
            const auto f = state().clockFields;
            return QString::fromStdString(f[0] + f[1] + f[2] + f[3] + f[4]);
        };
        QCOMPARE(fields(), QStringLiteral("2208071650"));
        QTRY_COMPARE(dialog->picker(Day31)->currentText(), QStringLiteral("22"));
        QTRY_COMPARE(dialog->picker(ComboMonth)->currentText(), QStringLiteral("08"));

        // Another date and time, then Set Clock, and read it back.
        emit dialog->picker(ComboMonth)->activated(11);
        emit dialog->picker(Day31)->activated(24);
        emit dialog->picker(ComboMinute)->activated(57);
        emit dialog->picker(ComboSecond)->activated(0);
        const int set = trace_.size();
        QTest::mouseClick(dialog->setButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(count("<SOH>05<STX><3C>SETTIME251207165700<ETX>", set) == 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(count("== 05 unit clock 25 12 07 16 57 00", set) == 1, 5000);
        emit dialog->picker(ComboMinute)->activated(10);
        QTest::mouseClick(dialog->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(state().clock.selection[ComboMinute] == 57, 5000);
        QCOMPARE(fields().left(8), QStringLiteral("25120716"));
        QVERIFY(state().clock.selection[ComboSecond] < 10);

        // Closing resumes polling at 00 and stops the alarm beep.
        engine_->inspect([](EngineParts& engine) { engine.station.state.alarmBeep = true; });
        const int closed = trace_.size();
        QVERIFY(dialog->close());
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!state().alarmBeep);
        QTRY_VERIFY_WITH_TIMEOUT(!polledAfter(closed).isEmpty(), 5000);
        QCOMPARE(polledAfter(closed).first(), 0);
    }

    // Units 45 and 20 are not on the line.
    void unitsThatDoNotAnswerAreTold() {
        main_->findChild<QAction*>("SubSetTimeDate")->trigger();
        QTRY_VERIFY(main_->clockDialog() != nullptr);
        QPointer<frmSetTD> dialog = main_->clockDialog();
        const QString stationYear = QDate::currentDate().toString(QStringLiteral("yy"));
        emit dialog->picker(ComboID)->activated(5);
        QTest::mouseClick(dialog->readButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->picker(ComboYear)->currentText(), QStringLiteral("07"), 5000);

        // Unit 05's clock is not shown as unit 45's.
        emit dialog->picker(ComboID)->activated(45);
        QTest::mouseClick(dialog->readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialogs_->messages.contains(QStringLiteral("Corvanta|Unit 45 does not answer")), 5000);
        QTRY_COMPARE(dialog->picker(ComboYear)->currentText(), stationYear);
        QCOMPARE(dialog->picker(ComboID)->currentText(), QStringLiteral("45"));
        QVERIFY(dialog->close());
        QTRY_VERIFY(dialog.isNull());

        main_->findChild<QAction*>("SubRemoteKeyboard")->trigger();
        QTRY_VERIFY(main_->remoteKeyboard() != nullptr);
        frmRemote* window = main_->remoteKeyboard();
        emit window->picker32()->activated(20);
        dialogs_->answerYes = true;
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialogs_->messages.contains(QStringLiteral("Corvanta|Unit 20 does not answer")), 5000);
        QCOMPARE(dialogs_->messages.size(), 2);
    }
};

QTEST_MAIN(WindowsEndToEndTest)
#include "tst_windows_e2e.moc"
