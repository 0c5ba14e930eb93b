/*
 * Tests the history search over an archive of per-day log folders and per-day event files, along
 * with activity counting, the block-wise line scanner, the parsing of query text, the literals
 * taken from a regular expression, CSV output, event time offsets and the background runner. The
 * fixture builds a small archive in a temporary folder and fixes the time zone. Its search helper
 * fills a HistoryQuery and gathers streamed rows through the row callback, and records() renders
 * those rows as CSV, so expectations compare plain text. Free tests build their own folders when
 * they need other data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>
#include <tuple>

#include "history/activity.h"
#include "history/history_csv.h"
#include "history/history_runner.h"
#include "history/history_search.h"
#include "history/line_scan.h"
#include "history/history_regex.h"
#include "test_station.h"
#include "time_zone.h"

namespace corvanta {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The parsed value is dereferenced without a check, so only valid ISO days may be passed here.
DayNumber day(const char* iso) { return *parseIsoDay(iso).value; }

// Parent folders are created first so a day folder need not exist beforehand, and binary mode
// keeps CR LF pairs and high bytes exactly as given.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Four days of a station: 1 March with logs and events, 2 March without a
// folder, 3 March with a last line that has no line end, and 4 March whose
// "folder" is a file.
struct HistoryArchive : ::testing::Test {
    testing::TempFolder folder;
    // Shared with every search the fixture runs; a test sets it beforehand to make the search
    // stop.
    std::atomic<bool> cancel{false};

    // Log folders are named month-day-year while event files are named by ISO day under Events;
    // beyond plain logs the archive holds non-UTF-8 bytes, a text file not named like a unit log,
    // an empty log, a last line without a line end and a day path that is a file.
    HistoryArchive() {
        const fs::path root = folder.path();
        write(root / "03-01-2026" / "Address03.txt", "boot ok\r\nTEMP high 41\r\nlone lf temp\nlast\r\n");
        write(root / "03-01-2026" / "Address07.txt", "\xff\xfe temp \x80\r\nplain\r\n"s);
        write(root / "03-01-2026" / "notes.txt", "temp\r\n");
        write(root / "03-03-2026" / "Address12.txt", "temp low\nno end Temp");
        write(root / "03-03-2026" / "Address15.txt", "");
        write(root / "03-04-2026", "not a folder");
        write(root / "Events" / "2026-03-01.txt",
              "2026-03-01 10:00:00 ALARM-ON unit 03\r\n"
              "2026-03-01 10:00:00 ALARM-LINE unit 03: TEMP high 41\r\n"
              "2026-03-01 10:05:00 ALARM-OFF unit 03\r\n"
              "2026-03-01 11:00:00 LINE-SILENT line\r\n"
              "2026-03-01 12:00:00 ALARM-ON unit 07\r\n"
              "2026-03-01 12:30:00 ALARM-ON unit 03\r\n");
        write(root / "Events" / "2026-03-03.txt", "2026-03-03 08:00:00 ALARM-ON unit 12\r\n");
        // With a fixed UTC zone, event rows always carry the offset +00:00.
        testing::setTimeZone("UTC0");
    }

    std::vector<HistoryRow> rows;
    // An empty unit text both selects all units and sets allUnits, and the rows are cleared on
    // each call so records() reflects only the last search; the callback pair's second slot is
    // left empty.
    HistoryOutcome search(const char* from, const char* to, const char* units, const std::string& text,
                          HistorySources sources = HistorySources::Both, bool regex = false) {
        HistoryQuery query;
        query.from = day(from);
        query.to = day(to);
        query.units = *parseUnitList(units).value;
        query.allUnits = std::string(units).empty();
        query.text = text;
        query.regex = regex;
        query.sources = sources;
        rows.clear();
        return searchHistory(folder.path(), query, {[this](HistoryRow&& row) { rows.push_back(std::move(row)); }, {}},
                             cancel);
    }
    std::vector<std::string> records() const {
        std::vector<std::string> list;
        for (const HistoryRow& row : rows) list.push_back(csvRecord(row));
        return list;
    }
};

using Records = std::vector<std::string>;

// The cases show that matching ignores case, that a lone LF ends a line as CR LF does, that line
// numbers count from 1, and that Latin-1 bytes come out as UTF-8. The text file and the empty log
// add nothing, and log rows come before event rows. An event without a unit only passes when all
// units are asked for, since the list 0-62 drops it, and a day without a folder gives no rows.
TEST_F(HistoryArchive, FindsByUnitDayAndTextInFileOrder) {
    const struct {
        const char* from;
        const char* to;
        const char* units;
        std::string text;
        HistorySources sources;
        bool regex;
        Records expected;
    } cases[] = {
        {"2026-03-01", "2026-03-04", "", "temp", HistorySources::Lines, false,
         {"2026-03-01,,03,log,2,TEMP high 41,\r\n", "2026-03-01,,03,log,3,lone lf temp,\r\n",
          "2026-03-01,,07,log,1,\u00ff\u00fe temp \u0080,\r\n", "2026-03-03,,12,log,1,temp low,\r\n",
          "2026-03-03,,12,log,2,no end Temp,\r\n"}},
        {"2026-03-01", "2026-03-01", "3", "TEMP", HistorySources::Both, false,
         {"2026-03-01,,03,log,2,TEMP high 41,\r\n", "2026-03-01,,03,log,3,lone lf temp,\r\n",
          "2026-03-01,2026-03-01T10:00:00+00:00,03,event,2,ALARM-LINE unit 03: TEMP high 41,\r\n"}},
        {"2026-03-01", "2026-03-03", "7,10-12", "", HistorySources::Events, false,
         {"2026-03-01,2026-03-01T12:00:00+00:00,07,event,5,ALARM-ON unit 07,\r\n",
          "2026-03-03,2026-03-03T08:00:00+00:00,12,event,1,ALARM-ON unit 12,\r\n"}},
        {"2026-03-01", "2026-03-01", "", "silent", HistorySources::Both, false,
         {"2026-03-01,2026-03-01T11:00:00+00:00,,event,4,LINE-SILENT line,\r\n"}},
        {"2026-03-01", "2026-03-01", "0-62", "silent", HistorySources::Both, false, {}},
        {"2026-03-01", "2026-03-03", "", "^(last|plain)$", HistorySources::Lines, true,
         {"2026-03-01,,03,log,4,last,\r\n", "2026-03-01,,07,log,2,plain,\r\n"}},
        {"2026-03-01", "2026-03-03", "", "te?mp\\s+\\w+ 4\\d", HistorySources::Both, true,
         {"2026-03-01,,03,log,2,TEMP high 41,\r\n",
          "2026-03-01,2026-03-01T10:00:00+00:00,03,event,2,ALARM-LINE unit 03: TEMP high 41,\r\n"}},
        // Alternatives: each line once, in file order, whichever of its texts it holds.
        {"2026-03-01", "2026-03-01", "3", "high|boot|lone lf|lf temp", HistorySources::Lines, true,
         {"2026-03-01,,03,log,1,boot ok,\r\n", "2026-03-01,,03,log,2,TEMP high 41,\r\n",
          "2026-03-01,,03,log,3,lone lf temp,\r\n"}},
        {"2026-03-01", "2026-03-01", "", "\xfe T"s, HistorySources::Lines, false,
         {"2026-03-01,,07,log,1,\u00ff\u00fe temp \u0080,\r\n"}},
        {"2026-03-02", "2026-03-02", "", "", HistorySources::Both, false, {}},
    };
    // The fixture is reused across cases; each search replaces the previous rows, so cases do not
    // leak into each other.
    for (const auto& c : cases) {
        search(c.from, c.to, c.units, c.text, c.sources, c.regex);
        EXPECT_EQ(records(), c.expected) << c.from << ".." << c.to << " units '" << c.units << "' text '" << c.text << "'";
    }
}

// The same search as the first case finds five rows. It also reports what it skipped, each with a
// count and names: the missing day by its ISO form, the text file as not a log, and the day path
// that is a file as unreadable.
TEST_F(HistoryArchive, CountsAndNamesWhatCouldNotBeSearched) {
    const HistoryOutcome outcome = search("2026-03-01", "2026-03-04", "", "temp", HistorySources::Lines);
    EXPECT_EQ(outcome.rows, 5);
    EXPECT_EQ(outcome.missingDays.named, std::vector<std::string>{"2026-03-02"});
    ASSERT_EQ(outcome.notLogs.count, 1);
    EXPECT_EQ(fs::path(outcome.notLogs.named[0]).filename(), "notes.txt");
    ASSERT_EQ(outcome.unreadable.count, 1);
    // The unreadable entry carries the folder name followed by the system's reason.
    EXPECT_NE(outcome.unreadable.named[0].find("03-04-2026: Not a directory"), std::string::npos);
    EXPECT_EQ(problemSummary(outcome).substr(0, 37), "1 day without a folder: 2026-03-02; 1");
    EXPECT_FALSE(outcome.cancelled);
}

// Path and modification time of every entry are compared before and after a full search, so any
// file that is created, removed or touched fails the test.
TEST_F(HistoryArchive, NothingIsWrittenIntoTheLogFolder) {
    std::vector<std::pair<fs::path, fs::file_time_type>> before;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        before.emplace_back(entry.path(), entry.last_write_time());
    search("2026-03-01", "2026-03-04", "", "");
    std::vector<std::pair<fs::path, fs::file_time_type>> after;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        after.emplace_back(entry.path(), entry.last_write_time());
    EXPECT_EQ(before, after);
}

// Because cancel is set before the search starts, no row is delivered and the outcome still
// reports the cancel.
TEST_F(HistoryArchive, CancelStopsAtOnce) {
    cancel = true;
    const HistoryOutcome outcome = search("2026-03-01", "2026-03-04", "", "");
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(outcome.cancelled);
}

// at(unit, dayIndex) counts from the from-day. Unit 3 gets 2 on day 0 from its two ALARM-ON
// events, while ALARM-LINE and ALARM-OFF are not counted. For lines, the second unit-12 line
// counts although it has no line end, and the empty log and the missing day both give 0.
TEST_F(HistoryArchive, ActivityCountsAlarmsOnAndLines) {
    const ActivityGrid alarms =
        countActivity(folder.path(), day("2026-03-01"), day("2026-03-03"), ActivityMeasure::AlarmsOn, cancel);
    ASSERT_EQ(alarms.days, 3);
    EXPECT_EQ(alarms.at(3, 0), 2);
    EXPECT_EQ(alarms.at(7, 0), 1);
    EXPECT_EQ(alarms.at(12, 2), 1);
    EXPECT_EQ(alarms.at(3, 2), 0);
    EXPECT_EQ(alarms.maximum(), 2);
    const ActivityGrid lines =
        countActivity(folder.path(), day("2026-03-01"), day("2026-03-03"), ActivityMeasure::LogLines, cancel);
    EXPECT_EQ(lines.at(3, 0), 4);
    EXPECT_EQ(lines.at(7, 0), 2);
    EXPECT_EQ(lines.at(12, 2), 2);
    EXPECT_EQ(lines.at(15, 2), 0);
    EXPECT_EQ(lines.at(3, 1), 0);
}

// Several texts in one pass find what the first of their single searches finds.
TEST(HistoryScan, SeveralTextsAtOnceFindTheEarliestOfThem) {
    // A fixed seed makes the 2000 rounds repeatable. The alphabet mixes cases and two high Latin-1
    // letters, and the modulo 8 leaves out the terminating zero. The expected hit is the earliest
    // pointer any single needle finds, or null when none does.
    std::mt19937 random(20261214);
    const char alphabet[] = "abAB\xe9\xc9x-";
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> needles(1 + random() % 4);
        for (auto& needle : needles)
            for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) needle += alphabet[random() % 8];
        std::string text;
        for (int n = static_cast<int>(random() % 60); n > 0; --n) text += alphabet[random() % 8];
        const char* expected = nullptr;
        for (const auto& needle : needles) {
            const char* hit = FoldedFinder(needle).find(text.data(), text.data() + text.size());
            if (hit != nullptr && (expected == nullptr || hit < expected)) expected = hit;
        }
        EXPECT_EQ(FoldedFinder(needles).find(text.data(), text.data() + text.size()), expected)
            << "text " << text << " first needle " << needles.front();
    }
}

// Hits past the first block, and a CR LF split between two reads, keep their line numbers.
TEST(HistoryScan, LineNumbersHoldAcrossBlocks) {
    testing::TempFolder folder;
    std::string bytes;
    const long lines = 150000;
    for (long i = 1; i <= lines; ++i) bytes += (i == 140000 ? "needle\r\n" : i % 3 == 0 ? "filler line\n" : "filler\r\n");
    // a CR LF whose CR is the block's last byte
    bytes.insert(kScanBlockBytes - 8, "aaaaaaa\r\n"s);
    // The inserted text holds seven a's, so its CR lands at kScanBlockBytes - 1, the first block's
    // last byte, and its LF opens the next block; this adds one line before the needle.
    write(folder.path() / "03-01-2026" / "Address00.txt", bytes);
    HistoryQuery query;
    query.from = query.to = day("2026-03-01");
    query.units.fill(true);
    query.text = "needle";
    std::vector<HistoryRow> rows;
    const std::atomic<bool> cancel{false};
    searchHistory(folder.path(), query, {[&rows](HistoryRow&& row) { rows.push_back(std::move(row)); }, {}}, cancel);
    // The expected line number is counted independently: one more than the number of LFs before
    // the needle.
    long expected = 0;
    for (std::size_t p = 0, end = bytes.find("needle"); p < end; ++p)
        if (bytes[p] == '\n') ++expected;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line, expected + 1);
    const ActivityGrid grid = countActivity(folder.path(), query.from, query.to, ActivityMeasure::LogLines, cancel);
    // The inserted line makes the count one more than the loop wrote.
    EXPECT_EQ(grid.at(0, 0), lines + 1);
}

// Spaces around numbers are allowed, ranges are inclusive and may name a single unit, and each
// faulty text yields its own message.
TEST(HistoryQueryText, UnitLists) {
    const std::tuple<const char*, std::vector<int>, const char*> cases[] = {
        {"3,7,12-15", {3, 7, 12, 13, 14, 15}, ""},
        {" 0 , 63 ", {0, 63}, ""},
        {"5-5", {5}, ""},
        {"7-3", {}, "7-3 runs the wrong way round: write 3-7."},
        {"99", {}, "99 is not a unit: units are 0 to 63."},
        {"3,,4", {}, "a unit is missing between two commas."},
        {"x", {}, "'x' is not a unit or a range such as 12-15."},
    };
    for (const auto& [text, units, error] : cases) {
        const auto parsed = parseUnitList(text);
        EXPECT_EQ(parsed.error, error) << text;
        if (!units.empty()) {
            ASSERT_TRUE(parsed.value) << text;
            std::vector<int> chosen;
            for (int n = 0; n < kUnitCount; ++n)
                if ((*parsed.value)[static_cast<std::size_t>(n)]) chosen.push_back(n);
            EXPECT_EQ(chosen, units) << text;
        }
    }
    const auto all = parseUnitList("");
    ASSERT_TRUE(all.value);
    EXPECT_EQ(std::count(all.value->begin(), all.value->end(), true), kUnitCount);
}

// Day numbers count from 0 at 1970-01-01, folder names put the month first, and a day missing from
// the calendar is told apart from text in the wrong form.
TEST(HistoryQueryText, DaysAndQueries) {
    EXPECT_EQ(isoDayText(day("2024-02-29")), "2024-02-29");
    EXPECT_EQ(dayFolderName(day("2024-02-29")), "02-29-2024");
    EXPECT_EQ(day("1970-01-01"), 0);
    EXPECT_EQ(parseIsoDay("2023-02-29").error, "2023-02-29 is not a day of the calendar.");
    EXPECT_EQ(parseIsoDay("1/3/2026").error, "'1/3/2026' is not a day: write it as YYYY-MM-DD.");

    HistoryQuery query;
    query.from = day("2026-03-02");
    query.to = day("2026-03-01");
    auto problem = checkQuery(query);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->field, QueryProblem::Field::Days);
    EXPECT_EQ(problem->message, "The to-day 2026-03-01 is before the from-day 2026-03-02.");
    query.to = query.from;
    // With regex on, an unbalanced group is reported against the text field, while a well-formed
    // pattern gives no problem at all.
    query.regex = true;
    query.text = "temp(";
    problem = checkQuery(query);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->field, QueryProblem::Field::Text);
    query.text = "temp.*high";
    EXPECT_FALSE(checkQuery(query));

    // UTF-8 within Latin-1 is narrowed to single bytes, bytes that are not valid UTF-8 pass
    // through unchanged, and a character beyond Latin-1 gives nullopt.
    EXPECT_EQ(latin1FromUtf8("caf\xc3\xa9"), "caf\xe9");
    EXPECT_EQ(latin1FromUtf8("\xff\xfe"), "\xff\xfe");
    EXPECT_EQ(latin1FromUtf8("\xe2\x82\xac"), std::nullopt);
}

// The texts a line must hold one of to be tried: an alternative gives each of
// its branches; nothing when a match may hold none worth looking for.
TEST(HistoryQueryText, LiteralsOfARegularExpression) {
    using Texts = std::vector<std::string>;
    // Literals come out lower-cased, including the high Latin-1 letters, and a group's branches
    // are joined with the text that follows them; an empty list means no text narrows the search,
    // so every line is tried.
    const std::pair<const char*, Texts> cases[] = {
        {"QX-RARE-\\d+", {"qx-rare-"}},
        {"temp.*HIGH", {"high", "temp"}},
        {"alpha|beta|gamma", {"alpha", "beta", "gamma"}},
        {"(foo|x)barbaz", {"foobarbaz", "xbarbaz"}},
        {"^(last|plain)$", {"last", "plain"}},
        {"caf\xe9|\xc9t\xc9", {"caf\xe9", "\xe9t\xe9"}},
        {"a|bcd", {}},
        {"ab*c", {}},
        {"(a+)+$", {}},
    };
    for (const auto& [pattern, literals] : cases) {
        const HistoryRegex regex = compileHistoryRegex(pattern);
        ASSERT_TRUE(regex.regex) << pattern << ": " << regex.error;
        EXPECT_EQ(regex.literals, literals) << pattern;
    }
}

// Whatever the pattern, a line it matches holds one of its texts.
TEST(HistoryQueryText, LiteralsNeverHideAMatch) {
    // Random patterns are built from atoms with optional quantifiers, and no quantifier is added
    // after | or ^. The property is that any line a pattern matches holds one of its case-folded
    // literals. The final count makes sure enough matches were checked for this to mean something.
    const char* const atoms[] = {"a", "b", "c", "ab", "B", ".", "|", "(a|bc)", "(?:b)", "[ab]",
                                 "\\d", "1", "^", "$", "\\.", "\\x61", "(ab|ca)"};
    const char* const quantifiers[] = {"", "", "", "*", "+", "?", "{1,2}"};
    std::mt19937 random(20260313);
    int checked = 0;
    for (int p = 0; p < 3000; ++p) {
        std::string pattern;
        for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
            pattern += atoms[random() % std::size(atoms)];
            if (pattern.back() != '|' && pattern.back() != '^') pattern += quantifiers[random() % std::size(quantifiers)];
        }
        const HistoryRegex regex = compileHistoryRegex(pattern);
        if (!regex.regex || regex.literals.empty()) continue;
        for (int l = 0; l < 200; ++l) {
            std::string line;
            for (int n = static_cast<int>(random() % 9); n > 0; --n) line += "abcAB1.x"[random() % 8];
            if (!regex.matches(line)) continue;
            ++checked;
            bool held = false;
            for (const std::string& literal : regex.literals) held = held || FoldedFinder(literal).contains(line);
            EXPECT_TRUE(held) << "pattern " << pattern << " line " << line;
        }
    }
    EXPECT_GT(checked, 1000);
}

// Patterns that make a backtracking matcher run without end take a pass
// over the line here; what RE2 cannot take is refused with its reason.
TEST(HistoryQueryText, RunawayPatternsEndAndUnknownOnesAreRefused) {
    // 100000 a's followed by '!' must end with no match, and the same run without the '!' must
    // match.
    const HistoryRegex runaway = compileHistoryRegex("(a+)+$");
    ASSERT_TRUE(runaway.regex);
    EXPECT_FALSE(runaway.matches(std::string(100000, 'a') + "!"));
    EXPECT_TRUE(runaway.matches(std::string(100000, 'a')));

    HistoryQuery query;
    query.regex = true;
    // A backreference, a lookahead and an unclosed group are each refused, with a message that
    // starts with the shown prefix.
    for (const char* refused : {"(a)\\1", "a(?=b)", "(unclosed"}) {
        query.text = refused;
        const auto problem = checkQuery(query);
        ASSERT_TRUE(problem) << refused;
        EXPECT_EQ(problem->message.rfind("Not a valid regular expression: ", 0), 0u) << problem->message;
    }
}

// A field with a comma or quote is quoted and its quotes are doubled. Control bytes are kept,
// Latin-1 bytes are written as UTF-8, log rows leave the time column empty, and every record ends
// in CR LF.
TEST(HistoryCsv, QuotesAndBytes) {
    HistoryRow row;
    row.day = day("2026-03-01");
    row.unit = 5;
    row.line = 12;
    row.text = "a,\"b\" \x01\xe9";
    EXPECT_EQ(csvRecord(row), "2026-03-01,,05,log,12,\"a,\"\"b\"\" \x01\u00e9\",\r\n");
    EXPECT_EQ(csvRecord(row, "Fire panel, \u00e9ast"),
              "2026-03-01,,05,log,12,\"a,\"\"b\"\" \x01\u00e9\",\"Fire panel, \u00e9ast\"\r\n");
    // The name comes after the columns scripts already read.
    EXPECT_EQ(csvHeader(), "day,time,unit,source,line,text,name\r\n");
}

TEST(HistoryTime, EventStampsCarryTheirOffset) {
    // TZ is saved so it can be put back afterwards; nullptr is passed when it was unset.
    const char* saved = std::getenv("TZ");
    const std::string keep = saved != nullptr ? saved : "";
    // The offset follows the zone's daylight-saving rule: +01:00 in winter and +02:00 in summer,
    // while a zone without such a rule gives -05:00 all year.
    testing::setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(rfc3339FromStamp("2026-03-01 10:00:00"), "2026-03-01T10:00:00+01:00");
    EXPECT_EQ(rfc3339FromStamp("2026-07-01 23:59:59"), "2026-07-01T23:59:59+02:00");
    testing::setTimeZone("EST5");
    EXPECT_EQ(rfc3339FromStamp("2026-07-01 00:00:00"), "2026-07-01T00:00:00-05:00");
    testing::setTimeZone(saved != nullptr ? keep.c_str() : nullptr);
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

// Past the rows a window keeps, rows are counted and not kept.
TEST(HistoryRunnerBound, RowsPastTheLimitAreCountedNotKept) {
    // The query text is left empty, so every one of the kKeptHistoryRows + 5 lines is a hit.
    testing::TempFolder folder;
    std::string bytes;
    for (long i = 0; i < kKeptHistoryRows + 5; ++i) bytes += "x\r\n";
    write(folder.path() / "03-01-2026" / "Address01.txt", bytes);
    HistoryQuery query;
    query.from = query.to = day("2026-03-01");
    query.units.fill(true);
    HistoryRunner runner;
    runner.startSearch(folder.path(), query);
    HistoryBatch batch;
    std::size_t taken = 0;
    // take() is polled every 5 ms until a batch reports finished. Rows taken across all batches
    // add up to what was kept, while found and the outcome count every hit.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        batch = runner.take();
        taken += batch.rows.size();
    } while (!batch.finished);
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(batch.found, kKeptHistoryRows + 5);
    EXPECT_EQ(batch.kept, kKeptHistoryRows);
    EXPECT_EQ(taken, static_cast<std::size_t>(kKeptHistoryRows));
    EXPECT_EQ(batch.outcome.rows, kKeptHistoryRows + 5);
}

// The pattern a backtracking matcher never finishes on: the search ends on
// its own, and a cancel ends the worker too.
TEST(HistoryRunnerBound, RunawayPatternEndsAndCancelEndsTheWorker) {
    // Nine day folders each hold 200 long lines of a's ending in '!'. The first pass runs to the
    // end and the second cancels right after starting; no line matches, so found stays 0 either
    // way.
    testing::TempFolder folder;
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += std::string(20000, 'a') + "!\r\n";
    for (int d = 1; d <= 9; ++d) write(folder.path() / ("03-0" + std::to_string(d) + "-2026") / "Address01.txt", bytes);
    HistoryQuery query;
    query.from = day("2026-03-01");
    query.to = day("2026-03-09");
    query.units.fill(true);
    query.text = "(a+)+$";
    query.regex = true;
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "to the end");
        HistoryRunner runner;
        runner.startSearch(folder.path(), query);
        if (cancelled) runner.cancel();
        HistoryBatch batch;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            batch = runner.take();
        } while (!batch.finished);
        EXPECT_FALSE(runner.running());
        EXPECT_EQ(batch.found, 0);
        EXPECT_EQ(batch.outcome.cancelled, cancelled);
    }
}

}  // namespace
}  // namespace corvanta
