// One station per log folder: a second one, with or without windows, on the
// same port or another, is refused before it reads or writes a thing there.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <csignal>
#include <map>
#include <unistd.h>

#include "platform/log_folder_lock.h"
#include "station_run.h"

namespace corvanta::e2e {
namespace {

// Every file under a folder, by its path there, and its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[QDir(folder).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : "(unreadable)";
    }
    return files;
}

// Whether every thread of a process has stopped: kill() returns before a
// thread running elsewhere has taken its SIGSTOP.
bool allStopped(pid_t process) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        const QByteArray stat = StationRun::read(tasks.filePath(thread + "/stat"));
        // "pid (name) S ...": the state follows the name's closing parenthesis.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || close + 2 >= stat.size() || stat[close + 2] != 'T') return false;
    }
    return !threads.isEmpty();
}

TEST(LogFolderLockFile, OneHolderAtATimeAndTheRefusedOneChangesNothing) {
    QTemporaryDir dir;
    // A folder not there yet is made.
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "new" / "logs";
    const QString lockFile = QString::fromStdString((folder / kLogFolderLockName).string());
    {
        LogFolderLock first(folder);
        ASSERT_EQ(first.outcome(), LogFolderLock::Outcome::Held) << first.error();
        const QByteArray named = StationRun::read(lockFile);
        EXPECT_EQ(named, QByteArray::fromStdString(LogFolderLock::thisHolder() + "\n"));
        EXPECT_TRUE(named.startsWith("corvanta_e2e_tests (process " + QByteArray::number(::getpid()) + ", user "));

        // A lock is the open file's, not the process's: a second taking in
        // this same process is refused as another station's would be.
        LogFolderLock second(folder);
        EXPECT_EQ(second.outcome(), LogFolderLock::Outcome::HeldByAnother);
        EXPECT_EQ(second.holder(), LogFolderLock::thisHolder());
        EXPECT_EQ(StationRun::read(lockFile), named);
    }
    LogFolderLock again(folder);
    EXPECT_TRUE(again.held());

    // A file where the folder should be.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    LogFolderLock none(std::filesystem::path(dir.filePath("blocker/logs").toStdString()));
    EXPECT_EQ(none.outcome(), LogFolderLock::Outcome::Failed);
    EXPECT_FALSE(none.error().empty());
}

TEST(LogFolderLockFile, TheHolderAsTheFileNamesIt) {
    const struct {
        std::string text;
        std::string holder;
    } cases[] = {
        {"", "another station"},
        {"  \n", "another station"},
        {"corvanta (process 12, user ann)\r\n", "corvanta (process 12, user ann)"},
        // Anyone may write the file; what it says must not drive the terminal.
        {"\x1b[2Jcorvanta\x07 (process 1)\nsecond line", "[2Jcorvanta (process 1)"},
        {std::string(500, 'x'), std::string(200, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(lockHolderFromText(c.text), c.holder) << c.text;
}

class FolderLock : public StationRun {};

TEST_F(FolderLock, ASecondStationOnTheSameFolderIsRefusedBeforeItTouchesAFile) {
    const QString settings = writeSettings("station.conf", "[Station]\nPort=1\n");
    start(station, settings);
    ASSERT_TRUE(waitFor([&] { return !dayFile("Address02.txt").isEmpty() && todaysJournal().contains(" STATION-START "); }))
        << station.readAllStandardError().toStdString();
    // The holder stopped where it stands, still holding its folder: whatever
    // changes there from now on is the refused stations' doing.
    const auto holder = static_cast<pid_t>(station.processId());
    ASSERT_EQ(::kill(holder, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return allStopped(holder); }));
    const auto before = filesUnder(dir.filePath("logs"));
    const QByteArray named = "The log folder " + dir.filePath("logs").toUtf8() +
                             " is in use by another station, corvanta (process " + QByteArray::number(holder) + ", user ";

    const struct {
        const char* what;
        QString settings;
        bool windowed;
    } cases[] = {
        {"headless, the same port", settings, false},
        {"headless, another port", writeSettings("other.conf", "[Ports]\nCom2=" + dir.filePath("com2") + "\n[Station]\nPort=2\n"),
         false},
        {"windowed", settings, true},
    };
    for (const auto& c : cases) {
        QProcess second;
        if (c.windowed) {
            startWindowed(second, CORVANTA_STATION, c.settings);
        } else {
            start(second, c.settings);
        }
        QByteArray said;
        // Qt may say something of its own first.
        EXPECT_TRUE(waitFor([&] {
            said += second.readAllStandardError();
            return said.contains("corvanta: ") && said.endsWith('\n');
        })) << c.what;
        EXPECT_TRUE(said.contains("corvanta: " + named)) << c.what << ": " << said.toStdString();
        EXPECT_TRUE(said.contains("set [Logs] Folder in " + c.settings.toUtf8())) << c.what;
        if (c.windowed) {
            // Its box waits for an operator, with nothing written.
            EXPECT_EQ(second.state(), QProcess::Running) << c.what;
            second.kill();
            second.waitForFinished(5000);
        } else {
            ASSERT_TRUE(second.waitForFinished(10000)) << c.what;
            EXPECT_EQ(second.exitCode(), 3) << c.what;
        }
        EXPECT_EQ(filesUnder(dir.filePath("logs")), before) << c.what;
    }
    ASSERT_EQ(::kill(holder, SIGCONT), 0);

    // A holder that dies lets the folder go with it.
    station.kill();
    ASSERT_TRUE(station.waitForFinished(5000));
    QProcess next;
    start(next, settings);
    EXPECT_TRUE(waitFor([&] { return todaysJournal().count(" STATION-START ") == 2; })) << todaysJournal().toStdString();
    EXPECT_EQ(todaysJournal().count(" STATE-RESTORED "), 1) << todaysJournal().toStdString();
    next.terminate();
    next.waitForFinished(5000);
}

}  // namespace
}  // namespace corvanta::e2e
