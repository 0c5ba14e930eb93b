#include <gtest/gtest.h>

#include <fstream>

#include "history/day_lines.h"
#include "history/history_search.h"
#include "monitor/line_times.h"
#include "monitor/poll.h"
#include "monitor/unit_log.h"
#include "test_station.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::replyFrame;
using testing::TestStation;

struct Logged {
    std::string text;
    std::string time;
    friend bool operator==(const Logged&, const Logged&) = default;
};

std::ostream& operator<<(std::ostream& out, const Logged& line) { return out << line.text << " @" << line.time; }

// The day's lines of a unit with their times, as History reads them.
std::vector<Logged> searched(const fs::path& folder, const char* iso, int unit) {
    HistoryQuery query;
    query.from = query.to = *parseIsoDay(iso).value;
    query.units[static_cast<std::size_t>(unit)] = true;
    query.allUnits = false;
    query.sources = HistorySources::Lines;
    std::vector<Logged> rows;
    const std::atomic<bool> cancel{false};
    searchHistory(folder, query, {[&rows](HistoryRow&& row) { rows.push_back({row.text, row.time}); }, {}}, cancel);
    return rows;
}

// And as a unit window reads them when it opens.
std::vector<Logged> readBack(const fs::path& file) {
    const std::atomic<bool> cancel{false};
    std::vector<Logged> lines;
    for (auto& line : readTimedLines(file, UINT64_MAX, 1000, 1 << 20, cancel).lines)
        lines.push_back({line.text, line.time});
    return lines;
}

struct LineTimesTest : ::testing::Test {
    TestStation t;
    LineTimesTest() {
        t.clock.time = {2007, 8, 22, 23, 59, 58, 120};
        t.startPolling();
    }
    fs::path file(const char* date) const { return t.logFile(date, "05"); }
};

TEST(LineTimesFormat, StampsAndRecordsHaveTheirFixedShape) {
    EXPECT_EQ(arrivalStamp({2007, 8, 22, 14, 5, 9, 120}), "2007-08-22T14:05:09+02:00");
    EXPECT_EQ(arrivalStamp({2026, 1, 2, 3, 4, 5, -210}), "2026-01-02T03:04:05-03:30");
    EXPECT_EQ(arrivalStamp({2026, 1, 2, 3, 4, 5}), "2026-01-02T03:04:05+00:00");
    const std::string record = timeRecord(1234, "abc", "2007-08-22T14:05:09+02:00");
    EXPECT_EQ(record.size() + 2, kTimeRecordBytes);
    EXPECT_EQ(record.substr(0, 13), "000000001234 ");
    EXPECT_EQ(lineTimesFile("/logs/08-22-2007/Address05.txt"), fs::path("/logs/08-22-2007/Address05.times"));
    EXPECT_TRUE(isLineTimesName("Address05.times"));
    EXPECT_FALSE(isLineTimesName("Address05.txt"));
}

// Each line keeps the time it was released, across midnight and a restart
// that appends to the same files; the log files hold the bare lines.
TEST_F(LineTimesTest, TimesAreWrittenAndReadBackAcrossADateAndARestart) {
    t.receive(replyFrame("05", "before midnight\r\n"));
    t.clock.time = {2007, 8, 23, 0, 0, 1, 120};
    pollTick(t.station);
    t.receive(replyFrame("05", "after midnight\r\n"));

    TestStation restarted;
    restarted.station.logFolder = t.station.logFolder;
    restarted.clock.time = {2007, 8, 23, 8, 15, 0, 120};
    restarted.startPolling();
    restarted.receive(replyFrame("05", "after the restart\r\n"));

    EXPECT_EQ(readFile(file("08-22-2007")), "before midnight\r\n");
    EXPECT_EQ(readFile(file("08-23-2007")), "after midnight\r\nafter the restart\r\n");
    EXPECT_EQ(searched(t.station.logFolder, "2007-08-22", 5),
              (std::vector<Logged>{{"before midnight", "2007-08-22T23:59:58+02:00"}}));
    const std::vector<Logged> second{{"after midnight", "2007-08-23T00:00:01+02:00"},
                                     {"after the restart", "2007-08-23T08:15:00+02:00"}};
    EXPECT_EQ(searched(t.station.logFolder, "2007-08-23", 5), second);
    EXPECT_EQ(readBack(file("08-23-2007")), second);

    // A day folder copied elsewhere keeps its times.
    testing::TempFolder elsewhere;
    fs::copy(t.station.logFolder / "08-23-2007", elsewhere.path() / "08-23-2007");
    EXPECT_EQ(searched(elsewhere.path(), "2007-08-23", 5), second);
}

// A line that waited for its file has the time it arrived, not the time the
// file took it; a time that cannot be written holds no line up.
TEST_F(LineTimesTest, WaitingLinesKeepTheirArrivalAndLostTimesLoseNoLine) {
    fs::create_directory(file("08-22-2007"));  // the log cannot be written
    t.receive(replyFrame("05", "waited\r\n"));
    t.clock.time.second = 59;
    fs::remove(file("08-22-2007"));
    watchdogTick(t.station);

    const fs::path times = lineTimesFile(file("08-22-2007"));
    const std::string kept = readFile(times);
    fs::remove(times);
    fs::create_directory(times);  // now the times cannot be written
    t.receive(replyFrame("05", "no time kept\r\n"));
    EXPECT_EQ(t.state.unwrittenLog.lines, 0u);
    EXPECT_EQ(t.shell.logProblems.back(), "");
    fs::remove(times);
    std::ofstream(times, std::ios::binary) << kept;
    t.receive(replyFrame("05", "timed again\r\n"));
    EXPECT_EQ(readBack(file("08-22-2007")), (std::vector<Logged>{{"waited", "2007-08-22T23:59:58+02:00"},
                                                                  {"no time kept", ""},
                                                                  {"timed again", "2007-08-22T23:59:59+02:00"}}));
}

// Times lost or cut short: every line keeps its text, and only the lines
// whose records went lose their time; a log that is not the one the times
// were kept for shows none.
TEST_F(LineTimesTest, LostOrCutTimesCostOnlyTheirOwnLines) {
    t.clock.time.second = 10;
    for (const char* line : {"one", "two", "three", "four"}) {
        t.receive(replyFrame("05", std::string(line) + "\r\n"));
        ++t.clock.time.second;
    }
    const fs::path log = file("08-22-2007");
    const fs::path times = lineTimesFile(log);
    const std::string records = readFile(times);
    ASSERT_EQ(records.size(), 4 * kTimeRecordBytes);
    auto record = [&](int i) { return records.substr(static_cast<std::size_t>(i) * kTimeRecordBytes, kTimeRecordBytes); };
    const struct {
        const char* name;
        std::string times;  // what is left of the file
        std::vector<std::string> expected;
    } cases[] = {
        {"all there", records, {"23:59:10", "23:59:11", "23:59:12", "23:59:13"}},
        {"lost", "", {"", "", "", ""}},
        {"cut in the last record", records.substr(0, 3 * kTimeRecordBytes + 20), {"23:59:10", "23:59:11", "23:59:12", ""}},
        {"one record gone", record(0) + record(2) + record(3), {"23:59:10", "", "23:59:12", "23:59:13"}},
        {"a cut record glued to the next", record(0) + record(1).substr(0, 30) + record(2) + record(3),
         {"23:59:10", "", "23:59:12", "23:59:13"}},
        {"garbage between", record(0) + "\x01\x02 not a record\r\n" + record(1) + record(2) + record(3),
         {"23:59:10", "23:59:11", "23:59:12", "23:59:13"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(times, std::ios::binary | std::ios::trunc) << c.times;
        const auto lines = readBack(log);
        ASSERT_EQ(lines.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[i].text, (std::vector<std::string>{"one", "two", "three", "four"})[i]);
            EXPECT_EQ(lines[i].time, c.expected[i].empty() ? "" : "2007-08-22T" + c.expected[i] + "+02:00");
        }
    }

    // The times of another file of the same size and shape give nothing.
    std::ofstream(times, std::ios::binary | std::ios::trunc) << records;
    std::ofstream(log, std::ios::binary | std::ios::trunc) << "ONE\r\nTWO\r\nTHREE\r\nFOUR\r\n";
    for (const Logged& line : readBack(log)) EXPECT_EQ(line.time, "") << line.text;
}

// The window takes the file up to where the live lines begin, and no more.
TEST_F(LineTimesTest, ReadingBackStopsAtTheCutAndKeepsTheLastLines) {
    for (int i = 0; i < 5; ++i) t.receive(replyFrame("05", "line " + std::to_string(i) + "\r\n"));
    const std::atomic<bool> cancel{false};
    const fs::path log = file("08-22-2007");
    const auto cut = readTimedLines(log, 3 * 8, 100, 1 << 20, cancel);
    ASSERT_EQ(cut.lines.size(), 3u);
    EXPECT_EQ(cut.lines.back().text, "line 2");
    const auto last = readTimedLines(log, UINT64_MAX, 2, 1 << 20, cancel);
    ASSERT_EQ(last.lines.size(), 2u);
    EXPECT_EQ(last.lines.front().text, "line 3");
    EXPECT_EQ(last.dropped, 3);
    EXPECT_TRUE(readTimedLines(log.parent_path() / "Address06.txt", UINT64_MAX, 2, 1 << 20, cancel).ok);
}

// A large day with a few rows far apart: each row finds its own record,
// also past a stretch of damaged records, and a row whose record is lost
// has none.
TEST(LineTimesLarge, RowsFarApartFindTheirOwnTimes) {
    testing::TempFolder folder;
    const fs::path log = folder.path() / "08-22-2007" / "Address05.txt";
    fs::create_directories(log.parent_path());
    std::string lines, records;
    auto stampOf = [](int i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2007-08-22T%02d:%02d:%02d+02:00", i / 3600 % 24, i / 60 % 60, i % 60);
        return std::string(stamp);
    };
    for (int i = 0; i < 60000; ++i) {
        const std::string line = (i == 100 || i == 30000 || i == 45000 || i == 59999 ? "RARE " : "line ") + std::to_string(i);
        if (i == 30000) records += "cut short 0000";                    // a cut record glued to the next
        if (i != 45000) records += timeRecord(lines.size(), line, stampOf(i)) + "\r\n";  // 45000's is lost
        if (i == 20000) records += std::string(5000, 'x') + "\r\n";  // garbage in between
        lines += line + "\r\n";
    }
    std::ofstream(log, std::ios::binary) << lines;
    std::ofstream(lineTimesFile(log), std::ios::binary) << records;

    HistoryQuery query;
    query.from = query.to = *parseIsoDay("2007-08-22").value;
    query.units.fill(true);
    query.text = "RARE";
    query.sources = HistorySources::Lines;
    std::vector<Logged> rows;
    const std::atomic<bool> cancel{false};
    searchHistory(folder.path(), query, {[&rows](HistoryRow&& row) { rows.push_back({row.text, row.time}); }, {}}, cancel);
    EXPECT_EQ(rows, (std::vector<Logged>{{"RARE 100", stampOf(100)},
                                         {"RARE 30000", stampOf(30000)},
                                         {"RARE 45000", ""},
                                         {"RARE 59999", stampOf(59999)}}));
}

}  // namespace
}  // namespace corvanta
