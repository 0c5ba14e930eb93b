// The station with windows, however it ends, closes its journal's run with
// STATION-STOP and the reason; a closed terminal (SIGHUP) does not end it.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <csignal>

#include "station_run.h"

namespace corvanta::e2e {
namespace {

class WindowedEnd : public StationRun {
protected:
    // The demo with its autopilot confirming the settings, left monitoring
    // far longer than any test runs; the run framed once its line is open.
    void startFramed(const QString& logs, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        env.insert(QStringLiteral("CORVANTA_DEMO_AUTOPILOT"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("CORVANTA_DEMO_SECONDS")))
            env.insert(QStringLiteral("CORVANTA_DEMO_SECONDS"), QStringLiteral("3600"));
        startWindowed(station, CORVANTA_DEMO_STATION, writeSettings(logs + ".conf", "", logs), env);
        ASSERT_TRUE(waitFor([&] { return todaysJournal(logs).contains(" STATION-START "); }))
            << station.readAllStandardError().toStdString();
    }
    void endWith(int signal) {
        ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), signal), 0);
        ASSERT_TRUE(station.waitForFinished(20000));
    }
};

TEST_F(WindowedEnd, EachSignalEndsItWithItsNameInTheJournal) {
    const struct {
        int signal;
        const char* logs;
        const char* stop;
    } cases[] = {
        {SIGTERM, "term", " STATION-STOP line: SIGTERM\r\n"},
        {SIGINT, "int", " STATION-STOP line: SIGINT\r\n"},
    };
    for (const auto& c : cases) {
        startFramed(c.logs);
        endWith(c.signal);
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit) << c.logs;
        EXPECT_EQ(station.exitCode(), 0) << c.logs;
        const QByteArray journal = todaysJournal(c.logs);
        EXPECT_EQ(journal.count(" STATION-STOP "), 1) << journal.toStdString();
        EXPECT_TRUE(journal.contains(c.stop)) << journal.toStdString();
    }
}

// (Closing the settings dialog ends the program only before its first OK,
// before the line was ever open, so that run has no frame to close.)
TEST_F(WindowedEnd, EachWayTheOperatorEndsItIsJournalled) {
    const struct {
        const char* end;  // the autopilot's, CORVANTA_DEMO_END
        const char* stop;
    } cases[] = {
        {"", " STATION-STOP line: File > Exit\r\n"},
        {"window", " STATION-STOP line: main window closed\r\n"},
    };
    for (const auto& c : cases) {
        const QString logs = QStringLiteral("end-") + (*c.end != '\0' ? c.end : "exit");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANTA_DEMO_SECONDS"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVANTA_DEMO_END"), QString::fromLatin1(c.end));
        startFramed(logs, env);
        ASSERT_TRUE(station.waitForFinished(30000)) << c.end;
        EXPECT_EQ(station.exitCode(), 0) << c.end;
        const QByteArray journal = todaysJournal(logs);
        EXPECT_EQ(journal.count(" STATION-STOP "), 1) << journal.toStdString();
        EXPECT_TRUE(journal.contains(c.stop)) << journal.toStdString();
    }
}

TEST_F(WindowedEnd, SighupIsJournalledAndTheStationGoesOn) {
    startFramed("hup");
    ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), SIGHUP), 0);
    ASSERT_TRUE(waitFor([&] { return todaysJournal("hup").contains(" STATION-RELOAD line: SIGHUP ignored"); }))
        << todaysJournal("hup").toStdString();
    // Still there, and still answering its signals in order.
    EXPECT_EQ(station.state(), QProcess::Running);
    endWith(SIGTERM);
    const QByteArray journal = todaysJournal("hup");
    EXPECT_EQ(journal.count(" STATION-STOP "), 1) << journal.toStdString();
    EXPECT_TRUE(journal.contains(" STATION-STOP line: SIGTERM\r\n")) << journal.toStdString();
}

// The display server going away: Qt ends the program from within (exit), and
// the journal still gets the run's end, with what Qt said.
TEST_F(WindowedEnd, ALostDisplayIsJournalledAsAFatalError) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    int number = 5100 + static_cast<int>(::getpid() % 500);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) ++number;
    QProcess server;
    server.start(xvfb, {QStringLiteral(":%1").arg(number), "-nolisten", "tcp", "-screen", "0", "1366x768x24"});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); }));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    startFramed("display", env);
    server.kill();
    server.waitForFinished(5000);
    ASSERT_TRUE(station.waitForFinished(20000));
    const QByteArray journal = todaysJournal("display");
    EXPECT_EQ(journal.count(" STATION-STOP "), 1) << journal.toStdString();
    EXPECT_TRUE(journal.contains(" STATION-STOP line: fatal error")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("X11 connection broke")) << journal.toStdString();
}

}  // namespace
}  // namespace corvanta::e2e
