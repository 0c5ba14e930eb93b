// A unit's condition on its indicator, the units the station expects, and the
// rows that outlive the process.
#include <gtest/gtest.h>

#include <fstream>

#include "protocol/frames.h"
#include "remote/remote_session.h"
#include "station/session_commands.h"
#include "supervision/state_file.h"
#include "supervision/supervisor.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::replyFrame;
using testing::TestStation;

// The cases put kOn before a reply's text to bring a unit into alarm and kOff to end it, as the
// case names and the state-file test's alarm rows show.
const std::string kOn = "\x1b[1a";
const std::string kOff = "\x1b[0a";
// The one-letter aliases keep the case tables narrow; R is also what colour() reports for a unit
// that was never given a colour.
constexpr auto R = IndicatorColour::Red;
constexpr auto Y = IndicatorColour::Yellow;
constexpr auto G = IndicatorColour::Green;
constexpr auto B = IndicatorColour::Blue;

// A station as the program runs it: the session started (the state file read
// back), the port open.
struct StationRun {
    // The station outlives each StationRun. Tests nest a run in its own scope to end a process
    // while its files and shared state stay behind.
    TestStation& t;
    // This initializer reads t, which works only because t is declared first: members are built in
    // declaration order, so moving this line up would read an unbound reference.
    Supervisor supervisor{t.station, nullptr};
    // Names are set before the session starts and the state file is read back; the single tick
    // with the port open means every step meets a live line.
    explicit StationRun(TestStation& station, const UnitNames& names = {}) : t(station) {
        supervisor.setUnitNames(names);
        startSession(t.station);
        t.state.range64 = false;
        t.port.setOpen(true);
        supervisor.tick();
    }
    // Wraps text in a reply frame for the unit's two-digit address and feeds it through the
    // station's receive path, as a real answer would arrive.
    void reply(int unit, const std::string& text) { t.receive(replyFrame(twoDigitText(unit), text)); }
    // Gives one tick per second instead of one jump, so a silence limit is checked at each whole
    // second. The four-seconds-nothing, fifth-second-row checks below depend on that.
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            t.clock.monotonic += std::chrono::seconds(1);
            supervisor.tick();
        }
    }
    // Walks the indicator updates newest first, so the last colour sent for the unit wins.
    IndicatorColour colour(int unit) const {
        for (auto it = t.shell.indicators.rbegin(); it != t.shell.indicators.rend(); ++it)
            if (it->unit == unit) return it->colour;
        return R;  // never told: as the status window starts
    }
    // Copies the match into a function-local static and returns its address, so each call
    // overwrites the last result; returns null when no row of that kind and unit exists.
    const SummaryRow* row(RowKind kind, int unit) const {
        static SummaryRow found;
        for (const SummaryRow& row : supervisor.rows())
            if (row.kind == kind && row.unit == unit) return &(found = row);
        return nullptr;
    }
    // Reads the day's event journal from the Events folder under the log folder; the file name
    // follows the test clock's date.
    std::string journal() const { return testing::readFile(t.station.logFolder / "Events" / "2007-08-22.txt"); }
};

// Replies ("07 text"), seconds passing ("+6") and acknowledgements ("A07"),
// then the unit's colour.
struct ConditionCase {
    const char* name;
    // Unit numbers are the first two characters and the text starts at index 3, so "07 Fire" sends
    // "Fire" to unit 7.
    std::vector<std::string> steps;
    IndicatorColour colour;
};

// Silence beats any colour until the unit answers again. An alarm outlives silence: after "+6" a
// unit in alarm is red, and its next answer of any kind makes it blue again.
const ConditionCase kConditions[] = {
    {"NothingToReportInAlarmStaysBlue", {"07 " + kOn + "Fire\r\n", "07 \x15"}, B},
    {"TextInAlarmStaysBlue", {"07 " + kOn + "Fire\r\n", "07 \x15", "07 more\r\n"}, B},
    {"AcknowledgedAlarmStaysBlue", {"07 " + kOn + "Fire\r\n", "A07", "07 \x15"}, B},
    {"AlarmOffIsGreenThenNakYellow", {"07 " + kOn + "Fire\r\n", "07 " + kOff + "Reset\r\n", "07 \x15"}, Y},
    {"SilentUnitIsRed", {"07 \x15", "+6"}, R},
    {"SilentUnitThatAnswersAgainShowsItsAnswer", {"07 \x15", "+6", "07 \x15"}, Y},
    {"SilentUnitInAlarmIsRed", {"07 " + kOn + "Fire\r\n", "+6"}, R},
    {"SilentUnitInAlarmThatAnswersIsBlueAgain", {"07 " + kOn + "Fire\r\n", "+6", "07 \x15"}, B},
    {"SilentUnitInAlarmThatAnswersTextIsBlueAgain", {"07 " + kOn + "Fire\r\n", "+6", "07 late\r\n"}, B},
};

class Condition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Condition, TheIndicatorShowsIt) {
    TestStation t;
    StationRun run(t);
    for (const std::string& step : GetParam().steps) {
        if (step[0] == '+') {
            // Another unit keeps the line answering, so only unit 07 falls silent.
            for (int second = 0; second < std::stoi(step.substr(1)); ++second) {
                run.pass(1);
                run.reply(1, "\x15");
            }
        } else if (step[0] == 'A') {
            // "A07" acknowledges unit 7's Alarm row, using the acknowledge overload without a
            // name.
            run.supervisor.acknowledge(RowKind::Alarm, std::stoi(step.substr(1)));
        } else {
            // Skips the space at index 2, so the rest of the step, control bytes included, reaches
            // the receiver as the reply text.
            run.reply(std::stoi(step.substr(0, 2)), step.substr(3));
        }
    }
    EXPECT_EQ(run.colour(7), GetParam().colour);
}

// Uses each case's name as the test suffix, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Steps, Condition, ::testing::ValuesIn(kConditions),
                         [](const auto& info) { return std::string(info.param.name); });

// A lost line ("L") and its return ("B") between replies ("07 text"), and
// seconds of a line on which nobody answers ("S6"): unit 07's colour, and
// whether it is unheard since the line was lost.
struct LineConditionCase {
    const char* name;
    std::vector<std::string> steps;
    IndicatorColour colour;
    // The expected value of unheardOnLine(7).unheard at the end.
    bool unheard;
};

// A lost line marks the unit unheard until its own next answer, and other units' answers don't
// count. "S" silence on a live line turns it red through its own no-answer row and leaves unheard
// false.
const LineConditionCase kLineConditions[] = {
    {"AnsweringUnitOnALostLineIsRed", {"07 \x15", "L"}, R, true},
    {"AlarmUnitOnALostLineIsRedAsASilentOneIs", {"07 " + kOn + "Fire\r\n", "L"}, R, true},
    {"StaysRedWhenTheLineIsBackUntilItAnswers", {"07 \x15", "L", "B"}, R, true},
    {"AnotherUnitsAnswerLeavesItRed", {"07 \x15", "L", "B", "01 \x15"}, R, true},
    {"ItsNextAnswerColoursItAgain", {"07 \x15", "L", "B", "07 done\r\n"}, G, false},
    {"InAlarmItsNextAnswerIsBlueAgain", {"07 " + kOn + "Fire\r\n", "L", "B", "07 \x15"}, B, false},
    {"LostTwiceBeforeItAnswers", {"07 \x15", "L", "B", "L", "B", "07 \x15"}, Y, false},
    {"ASilentLineIsRedThroughEachUnitsOwnRow", {"07 \x15", "S6"}, R, false},
    {"ASilentLineAnsweredAgainColoursItAgain", {"07 \x15", "S6", "07 \x15"}, Y, false},
    // Back, but it never answers: listed as silent, its own row says so.
    {"BackButSilentIsListedByItsOwnRow", {"07 \x15", "L", "B", "S6"}, R, false},
};

class LineCondition : public ::testing::TestWithParam<LineConditionCase> {};

TEST_P(LineCondition, TheIndicatorShowsIt) {
    TestStation t;
    StationRun run(t);
    for (const std::string& step : GetParam().steps) {
        if (step == "L" || step == "B") {
            // The flag alone changes nothing seen; watchPolling is the call that lets the
            // supervisor notice the loss or the return.
            t.state.portLost = step == "L";
            run.supervisor.watchPolling();
        } else if (step[0] == 'S') {
            // No other unit answers here, unlike "+" in Condition, so the whole line is silent.
            run.pass(std::stoi(step.substr(1)));
        } else {
            run.reply(std::stoi(step.substr(0, 2)), step.substr(3));
        }
    }
    EXPECT_EQ(run.colour(7), GetParam().colour);
    EXPECT_EQ(run.supervisor.unheardOnLine(7).unheard, GetParam().unheard);
}

INSTANTIATE_TEST_SUITE_P(Steps, LineCondition, ::testing::ValuesIn(kLineConditions),
                         [](const auto& info) { return std::string(info.param.name); });

// Unheard since the line went: since the unit's last answer, or since the
// line went for one expected that has not answered; an unused address stays
// as it was.
TEST(LineCondition, UnheardSinceItsLastAnswerAndOnlyForUnitsTheStationKnows) {
    TestStation t;
    UnitNames names{};
    names[12] = "Pump";
    StationRun run(t, names);
    // Distinct seconds separate a last answer (:05) from the moment the line went (:09) in the
    // stamps checked below.
    t.clock.time.second = 5;
    run.reply(7, "\x15");
    t.clock.time.second = 9;
    t.state.portLost = true;
    run.supervisor.watchPolling();
    EXPECT_EQ(stampText(run.supervisor.unheardOnLine(7).since), "2007-08-22 10:30:05");
    EXPECT_EQ(stampText(run.supervisor.unheardOnLine(12).since), "2007-08-22 10:30:09");
    // Unit 20 was never heard and has no name, so losing the line does not mark it.
    EXPECT_FALSE(run.supervisor.unheardOnLine(20).unheard);
    // The line back, the unit forgotten: no longer unheard either.
    t.state.portLost = false;
    run.supervisor.watchPolling();
    run.supervisor.forgetUnit(12);
    EXPECT_FALSE(run.supervisor.unheardOnLine(12).unheard);
    // Unit 7 stays unheard after the line returns because it has not answered since.
    EXPECT_TRUE(run.supervisor.unheardOnLine(7).unheard);
}

TEST(ExpectedUnits, AUnitHeardInAnEarlierRunOrNamedIsListedWhenItStaysSilentFromTheStart) {
    TestStation t;
    {
        // Ending this scope ends the first run; only what it saved carries over.
        StationRun first(t);
        first.reply(4, "\x15");
        first.reply(9, "\x15");
    }
    // The second run's clock is an hour later, so its journal stamp (11:30:00) differs from the
    // stamp of the last answer it reports (10:30:00).
    t.clock.time.hour = 11;
    UnitNames names;
    names[12] = "Fire panel east";
    StationRun second(t, names);
    second.pass(4);
    // Unit 9 keeps the line answering. After four seconds no row exists; the fifth second below
    // lists 12 and 4 as silent.
    second.reply(9, "\x15");
    EXPECT_TRUE(second.supervisor.rows().empty());
    second.pass(1);
    second.reply(9, "\x15");
    // 04 answered in the last run, 12 is named; 20 the station knows nothing of.
    std::vector<int> silent;
    for (const SummaryRow& row : second.supervisor.rows())
        if (row.kind == RowKind::NoAnswer) silent.push_back(row.unit);
    // Listed in the order rows() gives. Unit 9 answered and unit 20 was never known, so neither
    // appears.
    EXPECT_EQ(silent, (std::vector<int>{12, 4}));
    const SummaryRow* row = second.row(RowKind::NoAnswer, 4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text, "No answer since the station started");
    EXPECT_EQ(stampText(row->time), "2007-08-22 10:30:00");  // its last answer, in the earlier run
    EXPECT_EQ(second.colour(4), R);
    EXPECT_NE(second.journal().find("11:30:00 NO-ANSWER unit 04: last answer 2007-08-22 10:30:00\r\n"),
              std::string::npos) << second.journal();
    EXPECT_NE(second.journal().find("NO-ANSWER unit 12: no answer since the station started"), std::string::npos);

    // Gone for good: taken off, journalled, and not listed again.
    second.supervisor.forgetUnit(4, "ann");
    EXPECT_EQ(second.row(RowKind::NoAnswer, 4), nullptr);
    EXPECT_FALSE(second.supervisor.expected(4));
    EXPECT_NE(second.journal().find("UNIT-FORGOTTEN unit 04: forgotten by ann\r\n"), std::string::npos);
    // Ten more seconds show that a forgotten unit is no longer expected, so its no-answer row does
    // not come back.
    second.pass(10);
    EXPECT_EQ(second.row(RowKind::NoAnswer, 4), nullptr);
}

TEST(StateFile, RowsComeBackAfterARestartWithTheirStateCountAndWhoAcknowledged) {
    TestStation t;
    std::vector<SummaryRow> before;
    {
        StationRun first(t);
        // The tab and backslash make the state file escape the row text; the restored text must
        // match exactly.
        first.reply(7, kOn + "Fire\tzone \\7\r\n");
        first.reply(7, kOff + "\r\n");
        t.clock.time.minute = 31;
        // A second alarm before acknowledgement adds to the same row: count 2, since is the first
        // raise at 10:30, time is the latest at 10:31.
        first.reply(7, kOn + "Fire again\r\n");  // not acknowledged in between: one row, counted
        first.reply(5, kOn + "Smoke\r\n");
        first.supervisor.acknowledge(RowKind::Alarm, 5, "ann");
        // Losing the line before the run ends saves a LineLost row as well, making three rows.
        t.port.setOpen(false);
        t.state.portLost = true;
        first.supervisor.watchPolling();
        before = first.supervisor.rows();
    }
    const SummaryRow* seven = nullptr;
    for (const SummaryRow& row : before)
        if (row.unit == 7) seven = &row;
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->count, 2);
    EXPECT_EQ(stampText(seven->since), "2007-08-22 10:30:00");
    EXPECT_EQ(stampText(seven->time), "2007-08-22 10:31:00");

    // A new process: nothing of the last one's state but its files.
    t.state.unitAlarm.fill(0);
    t.state.alarmBeep = false;
    t.state.portLost = false;
    t.shell.indicators.clear();
    StationRun second(t);
    const auto after = second.supervisor.rows();
    ASSERT_EQ(after.size(), 3u);
    for (const SummaryRow& row : after) {
        if (row.kind == RowKind::LineLost) {
            // The line is seen afresh; the row stays to be acknowledged.
            EXPECT_EQ(row.state, RowState::ReturnedUnacknowledged);
            continue;
        }
        // Rows are matched by kind and unit, since restoring may change their order.
        const auto was = std::find_if(before.begin(), before.end(), [&](const SummaryRow& r) {
            return r.kind == row.kind && r.unit == row.unit;
        });
        ASSERT_NE(was, before.end());
        EXPECT_EQ(row.text, was->text);
        EXPECT_EQ(row.state, was->state);
        EXPECT_EQ(row.count, was->count);
        EXPECT_EQ(stampText(row.since), stampText(was->since));
        EXPECT_EQ(row.acknowledgedBy, was->acknowledgedBy);
        EXPECT_EQ(stampText(row.acknowledgedAt), stampText(was->acknowledgedAt));
    }
    // Both units are still in alarm: blue, and the unacknowledged one sounds.
    EXPECT_EQ(t.state.unitAlarm[7], 1);
    EXPECT_EQ(t.state.unitAlarm[5], 1);
    EXPECT_EQ(second.colour(7), B);
    EXPECT_TRUE(t.state.alarmBeep);
    EXPECT_NE(second.journal().find("STATE-RESTORED line: 3 rows and 2 units heard"), std::string::npos);
    // The unit's alarm-off ends it as any alarm.
    second.reply(7, kOff + "\r\n");
    EXPECT_EQ(second.row(RowKind::Alarm, 7)->state, RowState::ReturnedUnacknowledged);
}

TEST(StateFile, ACutShortOrForeignFileLosesOnlyWhatIsMissing) {
    TestStation t;
    {
        StationRun first(t);
        first.reply(3, kOn + "Gas\r\n");
        first.reply(6, kOn + "Heat\r\n");
    }
    const auto file = t.station.logFolder / "Events" / kStateFileName;
    std::string text = testing::readFile(file);
    // Makes sure cutting five bytes still leaves earlier complete lines to read.
    ASSERT_GT(text.size(), 10u);
    // Cut inside the last line: that row is lost, the others stay.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 5);
    {
        StationRun second(t);
        ASSERT_EQ(second.supervisor.rows().size(), 1u);
        EXPECT_NE(second.journal().find("1 line not understood was left out"), std::string::npos);
    }
    // A file that doesn't start as a state file is rejected whole, and the journal says so with
    // the path.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "Address05 log line\r\n";
    StationRun third(t);
    EXPECT_TRUE(third.supervisor.rows().empty());
    EXPECT_NE(third.journal().find("STATE-NOT-READ line: " + file.string() + ": not a station state file"),
              std::string::npos);
    // Nothing is left under the temporary name.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
}

TEST(StateFile, EveryFieldRoundTripsThroughTheText) {
    SavedSupervision saved;
    // Indices 0 and 63 test both ends of the per-unit arrays.
    saved.heard[0] = saved.heard[63] = true;
    saved.lastAnswer[63] = LocalDateTime{2026, 12, 13, 9, 34, 13};
    // Tab, backslash, a control byte, a non-ASCII byte and CR LF are the characters a line-based
    // text format must carry without breaking the line.
    saved.rows.push_back({RowKind::Alarm, 63, {2026, 12, 13, 9, 0, 1}, std::string("a\tb\\c\x01\xe9\r\n"),
                          RowState::ActiveAcknowledged, 42, "Zoë", {2026, 12, 13, 9, 1, 2}, 3,
                          {2026, 12, 13, 8, 0, 0}});
    // Starts at -1 so the check below proves the parser set it to 0.
    int skipped = -1;
    const auto back = parseStateFile(stateFileText(saved), skipped);
    ASSERT_TRUE(back);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(back->heard, saved.heard);
    // heard and lastAnswer are stored separately: unit 0 is heard but has no last answer, and it
    // comes back without one.
    EXPECT_FALSE(back->lastAnswer[0]);
    EXPECT_EQ(stampText(*back->lastAnswer[63]), "2026-12-13 09:34:13");
    ASSERT_EQ(back->rows.size(), 1u);
    EXPECT_EQ(back->rows[0].text, saved.rows[0].text);
    EXPECT_EQ(back->rows[0].acknowledgedBy, "Zoë");
    EXPECT_EQ(back->rows[0].raised, 42u);
    EXPECT_EQ(back->rows[0].count, 3);
    EXPECT_EQ(stampText(back->rows[0].acknowledgedAt), "2026-12-13 09:01:02");
    EXPECT_EQ(stampText(back->rows[0].since), "2026-12-13 08:00:00");
}

TEST(PollingPausedRow, AWindowHoldingTheLineLongerThanTheSilenceIsARowUntilPollingGoesOn) {
    TestStation t;
    StationRun run(t);
    openRemoteKeyboard(t.station);
    // Opening the keyboard and choosing unit 5 hands the line to that window, which stops polling.
    selectRemoteAddress(t.station, 5);
    run.pass(4);
    EXPECT_TRUE(run.supervisor.rows().empty());
    run.pass(1);
    // Unit -1 marks a row that belongs to no unit.
    const SummaryRow* row = run.row(RowKind::PollingPaused, -1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text, "Polling paused: Remote Keyboard, unit 05 holds the line");
    // A single active, unacknowledged row counts in both parts of the text.
    EXPECT_EQ(run.supervisor.countText(), "1 active, 1 to acknowledge");
    closeRemoteKeyboard(t.station);
    // Closing the window resumes polling, and the row waits to be acknowledged instead of
    // disappearing.
    EXPECT_EQ(run.row(RowKind::PollingPaused, -1)->state, RowState::ReturnedUnacknowledged);
}

}  // namespace
}  // namespace corvanta
