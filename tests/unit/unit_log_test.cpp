#include <gtest/gtest.h>

#include "station/dispatch.h"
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

TEST(DateText, MonthDayYearWithLeadingZeros) {
    const std::pair<LocalDateTime, const char*> cases[] = {
        {{2007, 8, 22}, "08-22-2007"},
        {{2026, 12, 31}, "12-31-2026"},
        {{2000, 1, 1}, "01-01-2000"},
        {{999, 1, 5}, "01-05-0999"},
    };
    for (const auto& [when, text] : cases) EXPECT_EQ(dateText(when), text);
    EXPECT_EQ(timeText({2007, 8, 22, 7, 5, 9}), "07:05:09");
    EXPECT_EQ(timeText({2007, 8, 22, 23, 59, 59}), "23:59:59");
}

struct UnitLogTest : ::testing::Test {
    TestStation t;
    RecordingUnitWindow window5;
    UnitLogTest() {
        initialiseSession(t.station);
        t.port.setOpen(true);
        t.openUnitWindow(5, window5);
    }
    fs::path day(const char* date) const { return t.station.logFolder / date; }
};

TEST_F(UnitLogTest, CreateLogFoldersMakesTheTreeAndKeepsWhatExists) {
    createLogFolders(t.station);
    EXPECT_TRUE(fs::is_directory(day("08-22-2007")));
    EXPECT_EQ(t.state.logDate, "08-22-2007");

    std::ofstream(t.station.logFolder / "08-22-2007" / "Address01.txt") << "old\r\n";
    createLogFolders(t.station);  // both folders exist already
    EXPECT_EQ(readFile(day("08-22-2007") / "Address01.txt"), "old\r\n");
}

TEST_F(UnitLogTest, LinesAreAppendedWithCrLfBytesAsReceived) {
    createLogFolders(t.station);
    std::ofstream(day("08-22-2007") / "Address05.txt", std::ios::binary) << "earlier\r\n";
    appendLogLine(t.station, "05", "abc");
    appendLogLine(t.station, "05", "");
    appendLogLine(t.station, "05", "\x00\x01\x1b\x7f\x80\xfe\xff"s);
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"),
              "earlier\r\nabc\r\n\r\n\x00\x01\x1b\x7f\x80\xfe\xff\r\n"s);
    appendLogLine(t.station, "63", "z");
    EXPECT_EQ(readFile(day("08-22-2007") / "Address63.txt"), "z\r\n");
}

TEST_F(UnitLogTest, EachLineIsOnDiskWhenItIsReleased) {
    createLogFolders(t.station);
    const auto file = day("08-22-2007") / "Address05.txt";
    t.receive(replyFrame("05", "first\r\nsecond\r\n"));
    EXPECT_EQ(readFile(file), "first\r\n");  // readable by other programs at once
    t.receive(replyFrame("05", "\x15"));
    EXPECT_EQ(readFile(file), "first\r\nsecond\r\n");
}

TEST_F(UnitLogTest, FileIsNamedFromTheAddressAsReceivedOnTheDateOfTheRelease) {
    createLogFolders(t.station);
    t.receive(replyFrame("07", "a\r\n"));
    t.clock.time = {2007, 8, 23, 0, 0, 5};  // after midnight, before the next poll tick
    t.receive(replyFrame("07", "b\r\n"));
    EXPECT_EQ(readFile(day("08-22-2007") / "Address07.txt"), "a\r\n");
    EXPECT_EQ(readFile(day("08-23-2007") / "Address07.txt"), "b\r\n");
}

TEST_F(UnitLogTest, DeletedDayFolderIsMadeAgainRatherThanLosingLines) {
    createLogFolders(t.station);
    fs::remove_all(t.station.logFolder);
    t.receive(replyFrame("05", "kept\r\n"));
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"), "kept\r\n");
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"kept"}));
}

TEST_F(UnitLogTest, UnwritableLogLosesTheLineButNotTheWindowOrThePending) {
    createLogFolders(t.station);
    fs::remove_all(t.station.logFolder);
    std::ofstream(t.station.logFolder) << "a file where the folder should be";
    t.receive(replyFrame("05", "one\r\ntwo\r\n"));
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"one"}));
    EXPECT_EQ(t.state.unitPending[5], "two\r\n");
}

TEST_F(UnitLogTest, ChangeOfDateWritesCompleteLinesToTheOldDayAndDropsTheRest) {
    createLogFolders(t.station);
    RecordingUnitWindow window9;
    t.openUnitWindow(9, window9);
    t.receive(replyFrame("05", "a\r\nb\r\nunfinished"));
    t.receive(replyFrame("09", "x\r\ny\r\n\x1b["));  // an unfinished group holds back no line
    t.receive(replyFrame("12", "only part"));
    t.receive(replyFrame("20", "p\nq\r\n"));
    t.state.unitAlarm[12] = 1;

    t.clock.time = {2007, 8, 23, 0, 0, 1};
    pollTick(t.station);

    EXPECT_EQ(t.state.logDate, "08-23-2007");
    EXPECT_TRUE(fs::is_directory(day("08-23-2007")));
    EXPECT_EQ(readFile(day("08-22-2007") / "Address05.txt"), "a\r\nb\r\n");
    EXPECT_EQ(readFile(day("08-22-2007") / "Address09.txt"), "x\r\ny\r\n");
    EXPECT_EQ(readFile(day("08-22-2007") / "Address20.txt"), "p\nq\r\n");
    EXPECT_FALSE(fs::exists(day("08-22-2007") / "Address12.txt"));
    EXPECT_FALSE(fs::exists(day("08-23-2007") / "Address05.txt"));
    EXPECT_EQ(window5.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(window9.lines, (std::vector<std::string>{"x", "y"}));
    for (int unit = 0; unit < kUnitCount; ++unit) EXPECT_TRUE(t.state.unitPending[unit].empty());
    EXPECT_EQ(t.state.unitAlarm[12], 1);

    // The next unit text starts afresh in the new day.
    t.receive(replyFrame("05", "new\r\n"));
    EXPECT_EQ(readFile(day("08-23-2007") / "Address05.txt"), "new\r\n");

    const auto files = std::distance(fs::directory_iterator(day("08-22-2007")), {});
    pollTick(t.station);  // same date: nothing more
    EXPECT_EQ(std::distance(fs::directory_iterator(day("08-22-2007")), {}), files);
    EXPECT_EQ(window5.lines.size(), 3u);
}

TEST_F(UnitLogTest, ChangeOfYearAndMonthAreChangesOfDate) {
    createLogFolders(t.station);
    const std::pair<LocalDateTime, const char*> steps[] = {
        {{2007, 12, 31, 23, 59, 59}, "12-31-2007"},
        {{2008, 1, 1, 0, 0, 0}, "01-01-2008"},
        {{2008, 2, 1, 0, 0, 0}, "02-01-2008"},
    };
    for (const auto& [when, date] : steps) {
        t.receive(replyFrame("05", "pending"));
        t.clock.time = when;
        checkDayChange(t.station);
        EXPECT_EQ(t.state.logDate, date);
        EXPECT_TRUE(fs::is_directory(t.station.logFolder / date));
        EXPECT_TRUE(t.state.unitPending[5].empty());
    }
}

}  // namespace
}  // namespace corvanta
