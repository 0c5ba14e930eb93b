// The station without windows, as the service runs it: the real program with
// no display, its settings from a file, against the simulator.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <csignal>

#include "corvanta_version.h"
#include "station_run.h"

namespace corvanta::e2e {
namespace {

class Headless : public StationRun {};

TEST_F(Headless, PollsAndLogsWithoutADisplayAndEndsCleanlyOnSigterm) {
    start(station, writeSettings("station.conf", "[Station]\nPort=1\nRange=32\nTiming=Xp\n"));
    ASSERT_TRUE(waitFor([&] { return !dayFile("Address02.txt").isEmpty(); }))
        << station.readAllStandardError().toStdString();
    EXPECT_TRUE(read(dayFile("Address02.txt")).startsWith("Door open\r\n"));

    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(5000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    const QByteArray journal = todaysJournal();
    // The run's frame: what ran, on which line, how, and why it ended.
    const QByteArray start = QByteArray(" STATION-START line: corvanta ") + kVersion +
                             " headless, settings " + dir.filePath("station.conf").toUtf8() + ", Com 1 (" +
                             link.toUtf8() + ") 19200,n,8,1, units 00-31, timing Xp";
    EXPECT_TRUE(journal.contains(start)) << journal.toStdString();
    EXPECT_TRUE(journal.contains(" STATION-STOP line: SIGTERM\r\n")) << journal.toStdString();
}

TEST_F(Headless, WritesTheSameLogBytesAsTheWindowedStation) {
    // Every file of a log folder's days, by its day-relative name, and its bytes.
    auto logsOf = [](const QString& folder) {
        std::map<QString, QByteArray> files;
        const QDir root(folder);
        for (const QString& day : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (day == QLatin1String("Events")) continue;
            const QDir dayDir(root.filePath(day));
            for (const QString& name : dayDir.entryList(QDir::Files)) {
                QByteArray bytes = read(dayDir.filePath(name));
                // The lines' times differ from run to run; each record's
                // offset and hash must not.
                if (name.endsWith(QLatin1String(".times")))
                    for (qsizetype at = 22; at + 25 <= bytes.size(); at += 49) bytes.replace(at, 25, QByteArray(25, 't'));
                files[name] = bytes;
            }
        }
        return files;
    };
    start(station, writeSettings("station.conf", ""));
    ASSERT_TRUE(waitFor([&] { return !dayFile("Address02.txt").isEmpty(); }));
    waitFor([] { return false; }, std::chrono::milliseconds(1500));  // a few more cycles
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(5000));
    const auto headless = logsOf(dir.filePath("logs"));

    // The same scenario afresh, and the windowed station playing its demo operator.
    simulator.kill();
    simulator.waitForFinished(5000);
    QFile::remove(link);
    simulator.start(QStringLiteral(CORVANTA_UNITSIM), {"--link", link, "--units", "00-03", "-e", "02 line \"Door open\""});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, std::chrono::seconds(10)));
    const QString settings = writeSettings("windowed.conf", "", "windowed");
    QProcess windowed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVANTA_DEMO_AUTOPILOT"), QStringLiteral("1"));
    env.insert(QStringLiteral("CORVANTA_DEMO_SECONDS"), QStringLiteral("2"));
    windowed.setProcessEnvironment(env);
    windowed.start(QStringLiteral(CORVANTA_DEMO_STATION), {"--settings", settings});
    ASSERT_TRUE(windowed.waitForFinished(30000));
    EXPECT_EQ(windowed.exitCode(), 0) << windowed.readAllStandardError().toStdString();

    const auto withWindows = logsOf(dir.filePath("windowed"));
    ASSERT_FALSE(headless.empty());
    EXPECT_EQ(headless, withWindows);

    // The windowed run is framed as well, ended as its operator ended it.
    const QByteArray journal =
        read(dir.filePath("windowed/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    EXPECT_TRUE(journal.contains(QByteArray(" STATION-START line: corvanta ") + kVersion + " windowed, settings " +
                                 settings.toUtf8() + ", Com 1 (" + link.toUtf8() + ") 19200,n,8,1"))
        << journal.toStdString();
    EXPECT_TRUE(journal.contains(" STATION-STOP line: File > Exit\r\n")) << journal.toStdString();
}

TEST_F(Headless, ASecondStationOnTheSamePortIsRefusedAndSaysWhoHoldsIt) {
    const QString settings = writeSettings("station.conf", "");
    start(station, settings);
    ASSERT_TRUE(waitFor([&] { return !dayFile("Address02.txt").isEmpty(); }));
    // The same port from a log folder of its own: one on the same folder is
    // refused before it gets this far.
    const QString own = writeSettings("second.conf", "", "second");
    QProcess second;
    start(second, own);
    QByteArray said;
    waitFor([&] {
        said += second.readAllStandardError();
        return said.contains('\n');
    }, std::chrono::seconds(5));
    EXPECT_TRUE(said.contains("is in use by another program, corvanta (process ")) << said.toStdString();
    // It keeps trying quietly rather than ending in a loop.
    EXPECT_EQ(second.state(), QProcess::Running);
    waitFor([] { return false; }, std::chrono::milliseconds(1500));  // a few tries more
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    said += second.readAllStandardError();
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();

    // Neither journal has what did not happen: the first one start, no lost
    // line, no stop; the refused one never framed a run.
    const QByteArray journal = todaysJournal();
    EXPECT_EQ(journal.count(" STATION-START "), 1) << journal.toStdString();
    EXPECT_FALSE(journal.contains(" LINE-LOST")) << journal.toStdString();
    EXPECT_FALSE(journal.contains(" STATION-STOP")) << journal.toStdString();
    EXPECT_FALSE(journal.contains(" STATION-MESSAGE")) << journal.toStdString();
    EXPECT_FALSE(todaysJournal("second").contains(" STATION-")) << todaysJournal("second").toStdString();

    // A second station that waits gets the line once the first lets it go,
    // only then frames its run, and says so where it said it could not.
    QProcess third;
    start(third, own);
    QByteArray thirdSaid;
    ASSERT_TRUE(waitFor([&] { return (thirdSaid += third.readAllStandardError()).contains("in use by another program"); }))
        << thirdSaid.toStdString();
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(5000));
    EXPECT_TRUE(waitFor([&] { return todaysJournal("second").count(" STATION-START ") == 1; }, std::chrono::seconds(5)))
        << todaysJournal("second").toStdString();
    EXPECT_TRUE(waitFor([&] { return (thirdSaid += third.readAllStandardError()).contains("is open now"); }))
        << thirdSaid.toStdString();
    EXPECT_TRUE(thirdSaid.endsWith("corvanta: Com 1 (" + link.toUtf8() + ") is open now: polling\n"))
        << thirdSaid.toStdString();
    third.terminate();
    third.waitForFinished(5000);
    for (const char* logs : {"logs", "second"}) {
        const QByteArray after = todaysJournal(logs);
        EXPECT_EQ(after.count(" STATION-STOP line: SIGTERM"), 1) << after.toStdString();
        EXPECT_FALSE(after.contains(" LINE-LOST")) << after.toStdString();
    }
}

TEST_F(Headless, APortThatNeverOpenedIsNoLostLine) {
    start(station, writeSettings("station.conf", "[Ports]\nCom2=/nonexistent/tty\n[Station]\nPort=2\n"));
    QByteArray said;
    waitFor([&] {
        said += station.readAllStandardError();
        return said.contains('\n');
    }, std::chrono::seconds(5));
    EXPECT_TRUE(said.contains("Com 2 (/nonexistent/tty) does not exist")) << said.toStdString();
    waitFor([] { return false; }, std::chrono::milliseconds(2500));  // two tries more
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(5000));
    EXPECT_EQ(station.exitCode(), 0);
    const QByteArray journal = todaysJournal();
    EXPECT_FALSE(journal.contains(" LINE-LOST")) << journal.toStdString();
    EXPECT_FALSE(journal.contains(" STATION-START")) << journal.toStdString();
}

TEST_F(Headless, SighupReadsSupervisionUnitsAndSiteAgainAndJournalsWhatIsInForce) {
    const QString settings = writeSettings("station.conf", "[Supervision]\nSilentAfterSeconds=20\n");
    start(station, settings);
    ASSERT_TRUE(waitFor([&] { return todaysJournal().contains(" STATION-START "); }))
        << station.readAllStandardError().toStdString();

    QFile::remove(settings);
    writeSettings("station.conf", "[Supervision]\nSilentAfterSeconds=7\n[Units]\n02=Door east\n03=Pump\n");
    ::kill(static_cast<pid_t>(station.processId()), SIGHUP);
    ASSERT_TRUE(waitFor([&] { return todaysJournal().contains(" STATION-RELOAD "); }));
    EXPECT_TRUE(todaysJournal().contains("[Supervision] SilentAfterSeconds=7, [Units] 2 named, [Site] off"))
        << todaysJournal().toStdString();

    // A reload the table refuses keeps what is in force and says why.
    QFile::remove(settings);
    writeSettings("station.conf", "[Supervision]\nSilentAfterSeconds=abc\n");
    ::kill(static_cast<pid_t>(station.processId()), SIGHUP);
    ASSERT_TRUE(waitFor([&] { return todaysJournal().count(" STATION-RELOAD ") == 2; }));
    const QByteArray journal = todaysJournal();
    EXPECT_TRUE(journal.contains("STATION-RELOAD line: not reloaded, the settings in force stay: " + settings.toUtf8() +
                                 ":6: [Supervision] SilentAfterSeconds=abc"))
        << journal.toStdString();
    EXPECT_EQ(station.state(), QProcess::Running);

    // A silence shorter than one poll cycle is refused naming the least it
    // takes; one shorter than three cycles is taken, with a warning.
    QFile::remove(settings);
    writeSettings("station.conf", "[Supervision]\nSilentAfterSeconds=1\n");
    ::kill(static_cast<pid_t>(station.processId()), SIGHUP);
    ASSERT_TRUE(waitFor([&] { return todaysJournal().count(" STATION-RELOAD ") == 3; }));
    EXPECT_TRUE(todaysJournal().contains("STATION-RELOAD line: not reloaded, the settings in force stay: " +
                                         settings.toUtf8() + ":6: [Supervision] SilentAfterSeconds=1: it takes at least 2"))
        << todaysJournal().toStdString();
    QFile::remove(settings);
    writeSettings("station.conf", "[Supervision]\nSilentAfterSeconds=3\n");
    ::kill(static_cast<pid_t>(station.processId()), SIGHUP);
    ASSERT_TRUE(waitFor([&] { return todaysJournal().count(" STATION-RELOAD ") == 4; }));
    const QByteArray warned = todaysJournal();
    EXPECT_TRUE(warned.contains("SETTINGS-WARNING line: " + settings.toUtf8() +
                                ":6: [Supervision] SilentAfterSeconds=3: shorter than three poll cycles (5 s"))
        << warned.toStdString();
    EXPECT_TRUE(warned.contains("[Supervision] SilentAfterSeconds=3, [Units] 0 named")) << warned.toStdString();
}

TEST_F(Headless, ASettingsFileItCannotReadOrUseEndsItWithStatusTwoNamingFileAndLine) {
    const struct {
        const char* contents;  // null: no file
        const char* said;
    } cases[] = {
        {nullptr, ": there is no such settings file"},
        {"[station]\nPort=1\n", ":1: [station] is not a section; did you mean [Station]?"},
        {"[Supervision]\nSilentAfterSeconds=-5\n", ":2: [Supervision] SilentAfterSeconds=-5: it takes a whole number"},
        // Shorter than one poll cycle of the range given after it.
        {"[Supervision]\nSilentAfterSeconds=3\n[Station]\nRange=64\n",
         ":2: [Supervision] SilentAfterSeconds=3: it takes at least 4 with [Station] Range=64"},
        {"[Station]\nPort=1\nPort=2\n", ":3: [Station] Port= is set a second time (first on line 2)"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("case.conf");
        QFile::remove(path);
        if (c.contents != nullptr) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        QProcess bad;
        start(bad, path);
        ASSERT_TRUE(bad.waitForFinished(5000));
        EXPECT_EQ(bad.exitCode(), 2) << c.said;
        const QByteArray said = bad.readAllStandardError();
        EXPECT_TRUE(said.contains(path.toUtf8() + c.said)) << said.toStdString();

        // --check-settings says the same, and shows what would be in force.
        QProcess check;
        check.start(QStringLiteral(CORVANTA_STATION), {"--check-settings", path});
        ASSERT_TRUE(check.waitForFinished(5000));
        EXPECT_EQ(check.exitCode(), 2);
        EXPECT_TRUE(check.readAllStandardError().contains(path.toUtf8() + c.said));
        EXPECT_TRUE(check.readAllStandardOutput().contains("Timing=Xp ; the default"));
    }
}

// What --check-settings prints is what the station takes: the host name
// for a Station left out, a yes as the true it means.
TEST_F(Headless, CheckSettingsPrintsTheValuesInForce) {
    const QString path = dir.filePath("site.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Station]\nTiming=xp\n[Site]\nBroker=mqtt://127.0.0.1:1883\nAcceptCommands=yes\n");
    file.close();
    QProcess check;
    check.start(QStringLiteral(CORVANTA_STATION), {"--check-settings", path});
    ASSERT_TRUE(check.waitForFinished(5000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    EXPECT_TRUE(out.contains("\nTiming=Xp ; line 2 (written xp)\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\nAcceptCommands=true ; line 5 (written yes)\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\nStation=" + QSysInfo::machineHostName() + " ; the default: the host name\n"))
        << out.toStdString();
}

TEST_F(Headless, SettingsItCannotUseEndItWithStatusTwoNamingTheKeyAndTheFile) {
    const struct {
        const char* station;
        const char* key;
    } cases[] = {
        {"[Station]\nPort=0\n", "[Station] Port=0"},
        {"[Station]\nRange=40\n", "[Station] Range=40"},
        {"[Station]\nTiming=Vista\n", "[Station] Timing=Vista"},
        // The window's place is read by the headless station too, and held to the table.
        {"[Settings]\nMainWidth=wide\n", "[Settings] MainWidth=wide"},
    };
    for (const auto& c : cases) {
        const QString settings = writeSettings("bad.conf", QString::fromLatin1(c.station));
        QProcess bad;
        start(bad, settings);
        ASSERT_TRUE(bad.waitForFinished(5000));
        EXPECT_EQ(bad.exitCode(), 2) << c.station;
        const QByteArray said = bad.readAllStandardError();
        EXPECT_TRUE(said.contains(c.key)) << said.toStdString();
        EXPECT_TRUE(said.contains(settings.toUtf8())) << said.toStdString();
    }

    // A log folder that cannot be made: a file stands in its way.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString settings = writeSettings("nolog.conf", "", "blocker/logs");
    QProcess bad;
    start(bad, settings);
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("[Logs] Folder="));
}

}  // namespace
}  // namespace corvanta::e2e
