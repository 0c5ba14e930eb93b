// A stalled line in the windows: the real engine and port layer against the
// unit simulator on a pseudo-terminal, whose output the test stops as a
// driver that never reports a character sent would (tcflow on the terminal:
// every write is refused until it is started again). The poll watchdog, on
// the windows' thread, must raise "Polling stalled" and turn the alarm panel
// red, and return the row once polls go out again. And a line's thread that
// takes no commands at all (held in a call that does not return): the
// watchdog journals the stall and shows the row itself.
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <memory>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line_engine.h"
#include "platform/qt_system_clock.h"
#include "platform/settings.h"
#include "station_fixture.h"
#include "supervision/supervisor.h"

using namespace corvanta;
using namespace corvanta::testing;

class StallEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QProcess sim_;
    QByteArray trace_;
    int line_ = -1;  // the station's terminal, opened beside it to stop its output
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<Mdimain> main_;
    std::unique_ptr<RecordingBeeper> beeper_;
    std::unique_ptr<LineEngine> engine_;
    QtSystemClock clock_;
    std::promise<void> release_;  // lets a line's thread held by the test go on
    bool held_ = false;
    qint64 journalFrom_ = 0;

    std::optional<SummaryRow> stalledRow() const {
        for (const SummaryRow& row : main_->alarmView().rows)
            if (row.kind == RowKind::PollingStalled) return row;
        return std::nullopt;
    }
    bool stalledAndActive() const {
        const auto row = stalledRow();
        return row && row->state == RowState::ActiveUnacknowledged;
    }
    // The journal from this test's start on: the log folder is the same for all of them.
    QByteArray journal() const {
        QFile file(dir_.filePath("logs/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        return file.open(QIODevice::ReadOnly) ? file.readAll().mid(journalFrom_) : QByteArray();
    }
    int polls() const { return static_cast<int>(trace_.count(" poll")); }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        const QString link = dir_.filePath("com1");
        const auto settingsStore = openSettingsStore();
        QSettings& settings = *settingsStore;
        settings.setValue(QStringLiteral("Ports/Com1"), link);
        settings.setValue(QStringLiteral("Logs/Folder"), dir_.filePath("logs"));
        // Units fall silent well after the stall is seen, so the stall's row is the first.
        settings.setValue(QStringLiteral("Supervision/SilentAfterSeconds"), 60);
        settings.sync();

        connect(&sim_, &QProcess::readyReadStandardOutput, this, [this] { trace_ += sim_.readAllStandardOutput(); });
        sim_.start(QStringLiteral(UNITSIM_PATH), {"--link", link, "--units", "00-03", "--trace"});
        QVERIFY(sim_.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link), 10000);
        line_ = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(line_ >= 0);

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
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= 3, 10000);
        journalFrom_ = 0;
        journalFrom_ = journal().size();
    }

    void cleanup() {
        if (std::exchange(held_, false)) release_.set_value();
        if (line_ >= 0) {
            ::tcflow(line_, TCOON);
            ::close(line_);
            line_ = -1;
        }
        main_->detachStation();
        engine_.reset();
        main_.reset();
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) sim_.kill();
        disconnect(&sim_, nullptr, this, nullptr);
        if (QTest::currentTestFailed()) qWarning("%s", journal().constData());
        trace_.clear();
    }

    void aLineThatTakesNoCharacterRaisesPollingStalledUntilPollsGoOutAgain() {
        QVERIFY(!stalledAndActive());
        QVERIFY(::tcflow(line_, TCOOFF) == 0);
        const qsizetype stoppedAt = trace_.size();

        // Five seconds (three cycles of 32 units) with no poll out, and a
        // second's look: the row, red, and the journal's entry.
        QTRY_VERIFY_WITH_TIMEOUT(stalledAndActive(), 20000);
        QVERIFY2(stalledRow()->text.rfind("Polling stalled: no poll has gone out for ", 0) == 0,
                 stalledRow()->text.c_str());
        QTRY_COMPARE(main_->alarmPanel()->palette().color(QPalette::Window), QColor(255, 0, 0));
        QVERIFY(journal().contains(" POLLING-STALLED "));
        // It really stalled: at most the poll that was going out reached the unit.
        QVERIFY2(trace_.mid(stoppedAt).count(" poll") <= 1, trace_.mid(stoppedAt).constData());

        QVERIFY(::tcflow(line_, TCOON) == 0);
        const int before = polls();
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= before + 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(stalledRow()->state, RowState::ReturnedUnacknowledged, 10000);
        QVERIFY(journal().contains(" POLLING-STALL-ENDED "));
        QVERIFY(journal().contains("polls go out again after "));
    }

    void aLineThreadThatTakesNoCommandsStillShowsTheStall() {
        release_ = std::promise<void>();
        held_ = true;
        engine_->run([released = release_.get_future().share()](EngineParts&) { released.wait(); });

        // The supervision cannot run: the watchdog's own row and entry.
        QVERIFY(!stalledAndActive());
        QTRY_VERIFY_WITH_TIMEOUT(stalledAndActive(), 30000);
        QVERIFY2(stalledRow()->text.find("the poll watchdog writes this itself") != std::string::npos,
                 stalledRow()->text.c_str());
        QTRY_COMPARE(main_->alarmPanel()->palette().color(QPalette::Window), QColor(255, 0, 0));
        QVERIFY(main_->alarmPanel()->text().contains(QStringLiteral("1 to acknowledge")));
        QVERIFY(journal().contains(" POLLING-STALLED line: no poll has gone out for "));
        QVERIFY(journal().contains("the poll watchdog writes this itself"));

        // Going on, the supervision raises its own row, which takes the
        // stand-in's place, and returns it once polls go out.
        held_ = false;
        release_.set_value();
        QTRY_COMPARE_WITH_TIMEOUT(stalledRow()->state, RowState::ReturnedUnacknowledged, 15000);
        int rows = 0;
        for (const SummaryRow& row : main_->alarmView().rows) rows += row.kind == RowKind::PollingStalled;
        QCOMPARE(rows, 1);
        QVERIFY(stalledRow()->text.find("writes this itself") == std::string::npos);
        QTRY_VERIFY(journal().contains(" POLLING-STALL-ENDED "));
    }
};

QTEST_MAIN(StallEndToEndTest)
#include "tst_stall_e2e.moc"
