// The station as the service runs it, its line stalled for real: the
// simulator's terminal stopped (tcflow) so that the station's writes are
// refused and no character is ever reported sent. systemd's side is a unix
// datagram socket the test makes and names in NOTIFY_SOCKET, with
// WATCHDOG_USEC set as WatchdogSec= sets it.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "event_wait.h"

namespace corvanta::e2e {
namespace {

class StalledHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath("com1");
        simulator.start(QStringLiteral(CORVANTA_UNITSIM), {"--link", link, "--units", "00-03"});
        ASSERT_TRUE(simulator.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, std::chrono::seconds(10)));
        line = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(line, 0);

        notifyPath = dir.filePath("notify").toStdString();
        notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(notify, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(notifyPath.size(), sizeof address.sun_path);
        notifyPath.copy(address.sun_path, notifyPath.size());
        ASSERT_EQ(::bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        if (line >= 0) {
            ::tcflow(line, TCOON);
            ::close(line);
        }
        if (notify >= 0) ::close(notify);
        for (QProcess* process : {&station, &simulator}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // The datagrams the station sent since the last call: how many said WATCHDOG=1.
    int feeds() {
        int count = 0;
        char buffer[512];
        for (;;) {
            const ssize_t got = ::recv(notify, buffer, sizeof buffer, 0);
            if (got < 0) return count;
            count += std::string_view(buffer, static_cast<std::size_t>(got)) == "WATCHDOG=1";
        }
    }
    QByteArray journal() const {
        QFile file(dir.filePath("logs/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray stateFile() const {
        QFile file(dir.filePath("logs/Events/station-state.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString link;
    int line = -1;
    int notify = -1;
    std::string notifyPath;
    QProcess simulator;
    QProcess station;
};

TEST_F(StalledHeadless, StopsFeedingSystemdsWatchdogJournalsTheStallAndTheRowAndFeedsAgainOnceItPolls) {
    const QString settings = dir.filePath("station.conf");
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Units fall silent 12 s into the stall, well after it is seen (5 s).
        file.write(QStringLiteral("[Ports]\nCom1=%1\n[Logs]\nFolder=%2\n[Station]\nPort=1\nRange=32\nTiming=Xp\n"
                                  "[Supervision]\nSilentAfterSeconds=12\n")
                       .arg(link, dir.filePath("logs"))
                       .toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WATCHDOG_PID"));
    env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromStdString(notifyPath));
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("30000000"));
    station.setProcessEnvironment(env);
    station.start(QStringLiteral(CORVANTA_STATION), {"--headless", "--settings", settings});
    ASSERT_TRUE(station.waitForStarted(5000));

    // Polling: the units answer and systemd's watchdog is fed.
    ASSERT_TRUE(waitFor([&] { return journal().contains(" STATION-START "); }))
        << station.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] { return feeds() > 0; }));

    ASSERT_EQ(::tcflow(line, TCOOFF), 0);
    ASSERT_TRUE(waitFor([&] { return journal().contains(" POLLING-STALLED "); }, std::chrono::seconds(30)))
        << journal().toStdString();
    const QByteArray stalled = journal();
    EXPECT_TRUE(stalled.contains("no poll has gone out for ")) << stalled.toStdString();
    EXPECT_TRUE(stalled.contains("systemd's watchdog is no longer fed: systemd restarts the station within 30 s"))
        << stalled.toStdString();
    // The row, kept for a restart: the state file is written right after the entry.
    EXPECT_TRUE(waitFor([&] { return stateFile().contains("polling-stalled"); })) << stateFile().toStdString();
    // Whatever it sent before the stall was seen is already queued here.
    feeds();
    // The station's own supervision goes on meanwhile and finds the line
    // silent 12 s in: seconds of the watchdog's looks, none of them a feed.
    ASSERT_TRUE(waitFor([&] { return journal().contains(" LINE-SILENT "); }, std::chrono::seconds(40)))
        << journal().toStdString();
    EXPECT_EQ(feeds(), 0);

    ASSERT_EQ(::tcflow(line, TCOON), 0);
    ASSERT_TRUE(waitFor([&] { return journal().contains(" POLLING-STALL-ENDED "); })) << journal().toStdString();
    EXPECT_TRUE(journal().contains("systemd's watchdog is fed again"));
    EXPECT_TRUE(waitFor([&] { return feeds() > 0; }));
    ASSERT_TRUE(waitFor([&] { return journal().contains(" LINE-ANSWERING "); })) << journal().toStdString();

    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(10000));
    EXPECT_EQ(station.exitCode(), 0);
}

}  // namespace
}  // namespace corvanta::e2e
