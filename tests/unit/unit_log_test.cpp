/*
 * Checks how units' replies become log lines in dated per-address files under the station's log
 * folder, and what happens when those files cannot be written. The fixture builds a TestStation
 * with its session started, its port open and a recording window for unit 5; the station's clock
 * starts on the day whose folder is 08-22-2007. Complete lines reach the unit's window and are
 * appended to AddressNN.txt, each ending in CRLF, with the bytes kept as received. A failed write
 * keeps the line in state.unwrittenLog and puts the folder and the system's reason in the shell's
 * logProblems. watchdogTick or that unit's next write then writes the waiting lines, oldest first,
 * and clears the message to "". Faults that need /dev/full, a file size limit or seteuid run only
 * off Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <functional>

#include "station/dispatch.h"
#include "monitor/line_release.h"
#include "monitor/poll.h"
#include "monitor/unit_log.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using testing::readFile;
using testing::RecordingUnitWindow;
using testing::replyFrame;
using testing::TestStation;

// Month, day and year in that order; month and day take two digits and the year four, so year 999
// becomes 0999.
TEST(DateText, MonthDayYearWithLeadingZeros) {
    const std::pair<LocalDateTime, const char*> cases[] = {
        {{2007, 8, 22}, "08-22-2007"},
        {{2026, 12, 31}, "12-31-2026"},
        {{2000, 1, 1}, "01-01-2000"},
        {{999, 1, 5}, "01-05-0999"},
    };
    for (const auto& [when, text] : cases) EXPECT_EQ(dateText(when), text);
}

// Each test gets a fresh station. window5 records what unit 5's window showed, so a test can set
// what the operator saw against what reached the disk.
struct UnitLogTest : ::testing::Test {
    TestStation t;
    RecordingUnitWindow window5;
    UnitLogTest() {
        initialiseSession(t.station);
        t.port.setOpen(true);
        t.openUnitWindow(5, window5);
    }
    // Path of one day's folder under the station's log folder; the date is given as dateText
    // writes it.
    fs::path day(const char* date) const { return t.station.logFolder / date; }
};

TEST_F(UnitLogTest, CreateLogFoldersMakesTheTreeAndKeepsWhatExists) {
    // Makes the log folder and the folder for the clock's date, and records that date in
    // state.logDate.
    createLogFolders(t.station);
    EXPECT_TRUE(fs::is_directory(day("08-22-2007")));
    EXPECT_EQ(t.state.logDate, "08-22-2007");

    // Binary mode keeps the CRLF exactly as given on every platform, so the later comparison sees
    // the same bytes.
    std::ofstream(t.station.logFolder / "08-22-2007" / "Address01.txt", std::ios::binary) << "old\r\n";
    createLogFolders(t.station);  // both folders exist already
    EXPECT_EQ(readFile(day("08-22-2007") / "Address01.txt"), "old\r\n");
}

TEST_F(UnitLogTest, LinesAreAppendedWithCrLfBytesAsReceived) {
    createLogFolders(t.station);
    std::ofstream(day("08-22-2007") / "Address05.txt", std::ios::binary) << "earlier\r\n";
    // The address is passed as text, and "05" names Address05.txt. An empty line still gets its
    // CRLF.
    appendLogLine(t.station, "05", "abc");
    appendLogLine(t.station, "05", "");
    // The s suffix keeps the embedded NUL, which a plain char pointer would cut at. NUL, control
    // and high bytes all reach the file unchanged.
    appendLogLine(t.station, "05", "\x00\x01\x1b\x7f\x80\xfe\xff"s);
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"),
              "earlier\r\nabc\r\n\r\n\x00\x01\x1b\x7f\x80\xfe\xff\r\n"s);
    // A unit with no window and no file yet still gets its file created.
    appendLogLine(t.station, "63", "z");
    EXPECT_EQ(readFile(day("08-22-2007") / "Address63.txt"), "z\r\n");
}

TEST_F(UnitLogTest, EachLineIsOnDiskWhenItsReplyEnds) {
    createLogFolders(t.station);
    const auto file = day("08-22-2007") / "Address05.txt";
    // receive returns only after the reply's complete lines are in the file, so another reader
    // sees them at once.
    t.receive(replyFrame("05", "first\r\nsecond\r\n"));
    EXPECT_EQ(readFile(file), "first\r\nsecond\r\n");  // readable by other programs at once
}

TEST_F(UnitLogTest, FileIsNamedFromTheAddressAsReceivedOnTheDateOfTheRelease) {
    createLogFolders(t.station);
    t.receive(replyFrame("07", "a\r\n"));
    // No poll tick has run checkDayChange yet, but line b still goes to the new date. The file's
    // date comes from the clock when the reply releases its lines, not from state.logDate.
    t.clock.time = {2007, 8, 23, 0, 0, 5};  // after midnight, before the next poll tick
    t.receive(replyFrame("07", "b\r\n"));
    EXPECT_EQ(readFile(day("08-22-2007") / "Address07.txt"), "a\r\n");
    EXPECT_EQ(readFile(day("08-23-2007") / "Address07.txt"), "b\r\n");
}

TEST_F(UnitLogTest, DeletedDayFolderIsMadeAgainRatherThanLosingLines) {
    createLogFolders(t.station);
    // With the whole log folder gone, the next write makes the log folder and the day folder again
    // before appending.
    fs::remove_all(t.station.logFolder);
    t.receive(replyFrame("05", "kept\r\n"));
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"), "kept\r\n");
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"kept"}));
}

TEST_F(UnitLogTest, UnwritableLogStillShowsTheLinesAndKeepsThemWaiting) {
    createLogFolders(t.station);
    fs::remove_all(t.station.logFolder);
    // A regular file at the log folder's path means no folder can be made under it. The lines
    // still reach the window and leave unitPending, so they are not released twice, and both are
    // counted as waiting.
    std::ofstream(t.station.logFolder) << "a file where the folder should be";
    t.receive(replyFrame("05", "one\r\ntwo\r\n"));
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(t.state.unitPending[5].empty());
    EXPECT_EQ(t.state.unwrittenLog.lines, 2u);
}

#ifndef _WIN32  // the faults are made with /dev/full, a file size limit and seteuid
// Faults of the log's file system: each keeps the lines that could not be
// written, in order, tells the operator why, and writes them once it can.
struct LogFault {
    // Shown in SCOPED_TRACE so a failure names the fault.
    const char* name;
    const char* reason;  // what the system says, as the operator sees it
    // make puts the fault at the file's path, and clear undoes it.
    std::function<void(const fs::path& file)> make;
    std::function<void(const fs::path& file)> clear;
    // With the fault on the day folder, unit 6's line waits as well, so 4 lines wait instead of 3.
    bool wholeFolder = false;  // every unit's file fails, not unit 5's alone
    // Root ignores the permission bits, so this case is skipped when the effective user is root.
    bool rootWritesAnyway = false;
};

// The /dev/full link opens but every write fails for lack of space. A folder at the file's path
// cannot be opened for writing. A day folder without write permission cannot take a new file,
// which the tests need because the file is removed before make runs.
const LogFault kLogFaults[] = {
    {"disk full", "No space left on device",
     [](const fs::path& file) { fs::create_symlink("/dev/full", file); },
     [](const fs::path& file) { fs::remove(file); }},
    {"a folder in the file's place", "Is a directory",
     [](const fs::path& file) { fs::create_directory(file); },
     [](const fs::path& file) { fs::remove(file); }},
    {"day folder read-only", "Permission denied",
     [](const fs::path& file) {
         fs::permissions(file.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
     },
     [](const fs::path& file) {
         fs::permissions(file.parent_path(), fs::perms::owner_write, fs::perm_options::add);
     },
     true, true},
};

TEST_F(UnitLogTest, LinesThatCannotBeWrittenWaitInOrderAndTheOperatorIsTold) {
    for (const auto& fault : kLogFaults) {
        SCOPED_TRACE(fault.name);
        if (fault.rootWritesAnyway && ::geteuid() == 0) continue;
        // A station of its own, not the fixture's, so each fault starts with empty log state.
        TestStation t;
        t.startPolling();
        const auto file = t.logFile("08-22-2007", "05");
        // The first reply creates the file. Its contents are kept and the file removed so that
        // make can put the fault where the file was.
        t.receive(replyFrame("05", "before\r\n"));
        const std::string whole = readFile(file);
        fs::remove(file);
        fault.make(file);

        t.receive(replyFrame("05", "one\r\ntwo\r\n"));
        t.receive(replyFrame("06", "other unit\r\n"));
        t.receive(replyFrame("05", "three\r\n"));
        // The tick tries the waiting lines again; the fault is still there, so they stay and the
        // message is set.
        watchdogTick(t.station);
        EXPECT_EQ(t.state.unwrittenLog.lines, fault.wholeFolder ? 4u : 3u);
        ASSERT_FALSE(t.shell.logProblems.empty());
        const std::string told = t.shell.logProblems.back();
        // The message names the day folder and the system's reason text.
        EXPECT_NE(told.find((t.station.logFolder / "08-22-2007").string()), std::string::npos) << told;
        EXPECT_NE(told.find(fault.reason), std::string::npos) << told;
        if (!fault.wholeFolder) {
            // When the fault is on unit 5's file alone, unit 6's line is written at once.
            EXPECT_EQ(readFile(t.logFile("08-22-2007", "06")), "other unit\r\n");
        }

        fault.clear(file);
        // Restores the file's earlier contents; then unit 5's next reply writes its waiting lines
        // first and four after them.
        std::ofstream(file, std::ios::binary) << whole;
        t.receive(replyFrame("05", "four\r\n"));  // the next line goes after the waiting ones
        EXPECT_EQ(readFile(file), "before\r\none\r\ntwo\r\nthree\r\nfour\r\n");
        // Unit 6's waiting line is written only by the tick, since the reply was unit 5's. Where
        // it was already written, this checks that it is not written twice.
        watchdogTick(t.station);  // and any other unit's with the next tick
        EXPECT_EQ(readFile(t.logFile("08-22-2007", "06")), "other unit\r\n");
        EXPECT_EQ(t.shell.logProblems.back(), "");
        EXPECT_EQ(t.state.unwrittenLog.lines, 0u);
        EXPECT_EQ(t.state.unwrittenLog.bytes, 0u);
    }
}

#endif

TEST_F(UnitLogTest, WaitingLinesAreWrittenOnTheWatchdogTick) {
    createLogFolders(t.station);
    const auto file = day("08-22-2007") / "Address05.txt";
    // A folder at the file's path makes every append for unit 5 fail.
    fs::create_directory(file);
    t.receive(replyFrame("05", "a\r\nb\r\n"));
    // This reply adds no line to the window or the file.
    t.receive(replyFrame("05", "\x15"));
    t.clock.time.day = 23;  // a waiting line keeps the day it was released on
    t.receive(replyFrame("05", "c\r\n"));
    // Still failing: a, b and c wait.
    watchdogTick(t.station);
    EXPECT_EQ(t.state.unwrittenLog.lines, 3u);
    fs::remove(file);
    // With the folder gone, the tick writes a and b to day 22 and c to day 23, making that day's
    // folder as it goes.
    watchdogTick(t.station);
    EXPECT_EQ(readFile(file), "a\r\nb\r\n");
    EXPECT_EQ(readFile(day("08-23-2007") / "Address05.txt"), "c\r\n");
    EXPECT_EQ(t.shell.logProblems.back(), "");
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"a", "b", "c"}));
}

#ifndef _WIN32  // the faults are made with /dev/full, a file size limit and seteuid
TEST_F(UnitLogTest, WaitingLinesAreBoundedAndTheOldestGoCounted) {
    createLogFolders(t.station);
    fs::create_symlink("/dev/full", day("08-22-2007") / "Address05.txt");
    fs::create_symlink("/dev/full", day("08-22-2007") / "Address06.txt");
    // Each line is its index followed by 64 KiB of x, and the lines alternate between units 05 and
    // 06. So 70 lines come to about 4.4 MiB, which is more than the bound holds.
    const std::string big(64 * 1024, 'x');
    constexpr int kLines = 70;  // 4.4 MiB, past the bound
    for (int i = 0; i < kLines; ++i) {
        appendLogLine(t.station, i % 2 == 0 ? "05" : "06", std::to_string(i) + big);
    }
    const auto& log = t.state.unwrittenLog;
    EXPECT_LE(log.bytes, kMaxUnwrittenLogBytes);
    // Every line is either still waiting or counted as lost, so the two counts add up to 70.
    EXPECT_EQ(log.lines + log.lost, static_cast<std::size_t>(kLines));
    EXPECT_NE(t.shell.logProblems.back().find(std::to_string(log.lost) + " lost"), std::string::npos)
        << t.shell.logProblems.back();

    // The lost lines are the oldest, indexes 0 to lost-1. Indexes lost to 69 must reach the files
    // in order: even ones to 05, odd ones to 06.
    const auto lost = static_cast<int>(log.lost);
    fs::remove(day("08-22-2007") / "Address05.txt");
    fs::remove(day("08-22-2007") / "Address06.txt");
    watchdogTick(t.station);
    // The newest lines are those kept, in order.
    std::string expected05, expected06;
    for (int i = lost; i < kLines; ++i) {
        (i % 2 == 0 ? expected05 : expected06) += std::to_string(i) + big + "\r\n";
    }
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"), expected05);
    EXPECT_EQ(readFile(day("08-22-2007") / "Address06.txt"), expected06);
    EXPECT_EQ(t.shell.logProblems.back(), "");
}

// A write that the file system takes only in part leaves no fragment for the
// next line to fuse with. The file size limit cuts writes short as a full
// disk does.
TEST_F(UnitLogTest, LineCutShortIsTakenBackAndWrittenWholeLater) {
    createLogFolders(t.station);
    const auto file = day("08-22-2007") / "Address05.txt";
    appendLogLine(t.station, "05", "first");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit comes back short or as an error instead of
    // ending the test process.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // The limit is 4 bytes past the current size, so only 4 bytes of "second line\r\n" can go in.
    tight.rlim_cur = fs::file_size(file) + 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    appendLogLine(t.station, "05", "second line");
    const std::string during = readFile(file);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    // The 4 bytes that went in were taken back: the file is as before, and the line waits whole.
    EXPECT_EQ(during, "first\r\n");
    EXPECT_EQ(t.state.unwrittenLog.lines, 1u);
    // This write first writes the waiting line whole, then third.
    appendLogLine(t.station, "05", "third");
    EXPECT_EQ(readFile(file), "first\r\nsecond line\r\nthird\r\n");
}

// A line still unfinished at midnight is the unit's, whole: it stays pending
// across the change of date and is logged, head and tail together, on the day
// it completes.
#endif

TEST_F(UnitLogTest, ChangeOfDateKeepsUnfinishedLinesForTheDayTheyComplete) {
    createLogFolders(t.station);
    RecordingUnitWindow window9;
    t.openUnitWindow(9, window9);
    // unfin has no line end, so it stays pending.
    t.receive(replyFrame("05", "a\r\nb\r\nunfin"));
    t.receive(replyFrame("09", "x\r\ny\r\n\x1b["));
    // Unit 12 has no window. Its alarm is set by hand to show that a change of date leaves it
    // alone.
    t.receive(replyFrame("12", "only part"));
    t.state.unitAlarm[12] = 1;

    t.clock.time = {2007, 8, 23, 0, 0, 1};
    // The tick sees the new date, makes its folder and moves logDate, and keeps every unit's
    // pending bytes.
    pollTick(t.station);

    EXPECT_EQ(t.state.logDate, "08-23-2007");
    EXPECT_TRUE(fs::is_directory(day("08-23-2007")));
    EXPECT_EQ(t.state.unitPending[5], "unfin");
    EXPECT_EQ(t.state.unitPending[9], "\x1b[");
    EXPECT_EQ(t.state.unitPending[12], "only part");
    EXPECT_EQ(t.state.unitAlarm[12], 1);

    t.receive(replyFrame("05", "ished\r\n"));
    // The bytes held across the date change join with this reply's, so only Z is logged and
    // unitAlarm[9] becomes 1.
    t.receive(replyFrame("09", "1aZ\r\n"));
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"), "a\r\nb\r\n");
    EXPECT_EQ(readFile(day("08-23-2007") / "Address05.txt"), "unfinished\r\n");
    EXPECT_EQ(readFile(day("08-22-2007") / "Address09.txt"), "x\r\ny\r\n");
    EXPECT_EQ(readFile(day("08-23-2007") / "Address09.txt"), "Z\r\n");
    EXPECT_EQ(t.state.unitAlarm[9], 1);
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"a", "b", "unfinished"}));
    EXPECT_EQ(window9.lines, (std::vector<std::string>{"x", "y", "Z"}));

    // Counts the old day's files; a second tick on the same date must write no file and show no
    // line.
    const auto files = std::distance(fs::directory_iterator(day("08-22-2007")), {});
    pollTick(t.station);  // same date: nothing more
    EXPECT_EQ(std::distance(fs::directory_iterator(day("08-22-2007")), {}), files);
    EXPECT_EQ(window5.lines.size(), 3u);
}

TEST_F(UnitLogTest, ChangeOfYearAndMonthAreChangesOfDate) {
    createLogFolders(t.station);
    // Each step is a new date against the last: the eve of a new year, the year's first day, then
    // a new month.
    const std::pair<LocalDateTime, const char*> steps[] = {
        {{2007, 12, 31, 23, 59, 59}, "12-31-2007"},
        {{2008, 1, 1, 0, 0, 0}, "01-01-2008"},
        {{2008, 2, 1, 0, 0, 0}, "02-01-2008"},
    };
    std::string pending;
    for (const auto& [when, date] : steps) {
        // part has no line end, so each step adds to the same pending text, which must survive
        // every change of date.
        t.receive(replyFrame("05", "part "));
        pending += "part ";
        t.clock.time = when;
        checkDayChange(t.station);
        EXPECT_EQ(t.state.logDate, date);
        EXPECT_TRUE(fs::is_directory(t.station.logFolder / date));
        EXPECT_EQ(t.state.unitPending[5], pending);
    }
}

// Whatever ends the program first writes the complete lines still pending and
// the lines still waiting for their file; an unfinished line has nothing to write.
TEST_F(UnitLogTest, AtTheEndPendingCompleteLinesAndWaitingLinesAreWritten) {
    createLogFolders(t.station);
    const auto file5 = day("08-22-2007") / "Address05.txt";
    // A folder at the file's path makes waited wait; removing it afterwards lets the release write
    // it.
    fs::create_directory(file5);
    t.receive(replyFrame("05", "waited\r\n"));
    ASSERT_EQ(t.state.unwrittenLog.lines, 1u);
    fs::remove(file5);
    // Pending text is set directly. Unit 9 holds two complete lines with bytes between them and an
    // unfinished tail.
    t.state.unitPending[9] = "x\r\n\x1b[1ay\r\nhalf";
    t.state.unitPending[12] = "only part";

    // Writes the waiting lines and every complete pending line. x and y reach the file, the bytes
    // before y set unitAlarm[9] to 1, and half and unit 12's text stay pending, so no file is made
    // for 12.
    releasePendingLines(t.station);

    EXPECT_EQ(readFile(file5), "waited\r\n");
    EXPECT_EQ(readFile(day("08-22-2007") / "Address09.txt"), "x\r\ny\r\n");
    EXPECT_EQ(t.state.unitAlarm[9], 1);
    EXPECT_EQ(t.state.unitPending[9], "half");
    EXPECT_EQ(t.state.unitPending[12], "only part");
    EXPECT_FALSE(fs::exists(day("08-22-2007") / "Address12.txt"));
    EXPECT_EQ(t.state.unwrittenLog.lines, 0u);
    EXPECT_EQ(t.shell.logProblems.back(), "");
}

}  // namespace
}  // namespace corvanta
