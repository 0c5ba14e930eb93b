// The journal as an audit trail: what operators and the site did and what
// happened to the line is always written; only repeats of one kind from one
// source fold, each with a budget of its own, into a FOLDED line that says
// what it folded.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "protocol/frames.h"
#include "supervision/supervisor.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::replyFrame;
using testing::TestStation;

const std::string kOn = "\x1b[1a";
const std::string kOff = "\x1b[0a";

struct JournalRun {
    TestStation t;
    Supervisor supervisor{t.station, nullptr};
    JournalRun() {
        t.startPolling();
        t.state.range64 = false;
        supervisor.setStationUser("ann");
        // Long enough that no unit falls silent unless a step says so.
        supervisor.setSilentAfterSeconds(1000);
        supervisor.tick();
    }
    void reply(int unit, const std::string& text) { t.receive(replyFrame(twoDigitText(unit), text)); }
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            t.clock.monotonic += std::chrono::seconds(1);
            supervisor.tick();
        }
    }
    std::string journal() const { return testing::readFile(t.station.logFolder / "Events" / "2007-08-22.txt"); }

    // One step: "refuse <sender> <n>" refused site commands; "flap <unit> <n>"
    // alarm on and off; "silent <unit> <n>" the unit falls silent and answers
    // again; "ack <unit> <n>" alarm raised and acknowledged at the desk;
    // "forget <unit> <n>"; "event <NAME> <n>" a station event; "lost <n>" the
    // port lost and back; "wait <seconds>".
    void step(const std::string& text) {
        std::istringstream in(text);
        std::string what, who;
        int n = 0;
        in >> what;
        if (what == "wait" || what == "lost") {
            in >> n;
        } else {
            in >> who >> n;
        }
        for (int i = 0; i < n; ++i) {
            if (what == "refuse") {
                supervisor.noteRefusedCommand("\"" + who + "\"",
                                              "ack from the site by \"" + who + "\": refused, \"row\" is missing");
            } else if (what == "flap") {
                reply(std::stoi(who), kOn + "\r\n");
                reply(std::stoi(who), kOff + "\r\n");
            } else if (what == "silent") {
                // Every other unit keeps the line answering.
                supervisor.setSilentAfterSeconds(2);
                reply(std::stoi(who), "\x15");
                for (int second = 0; second < 3; ++second) {
                    t.clock.monotonic += std::chrono::seconds(1);
                    reply(1, "\x15");
                    supervisor.tick();
                }
                reply(std::stoi(who), "\x15");
                supervisor.setSilentAfterSeconds(1000);
            } else if (what == "ack") {
                reply(std::stoi(who), kOn + "Fire\r\n");
                supervisor.acknowledge(RowKind::Alarm, std::stoi(who));
                reply(std::stoi(who), kOff + "\r\n");
            } else if (what == "forget") {
                supervisor.forgetUnit(std::stoi(who));
            } else if (what == "event") {
                supervisor.noteStationEvent(who, "");
            } else if (what == "lost") {
                t.state.portLost = true;
                supervisor.watchPolling();
                t.state.portLost = false;
                supervisor.watchPolling();
            } else if (what == "wait") {
                pass(1);
            }
            t.clock.monotonic += std::chrono::milliseconds(10);
        }
    }
};

long count(const std::string& text, const std::string& part) {
    long n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct FoldCase {
    const char* name;
    std::vector<std::string> steps;
    // Lines holding each text, once the minute is over.
    std::map<std::string, long> lines;
};

const FoldCase kFolds[] = {
    // The flood that used to fold the acknowledgement and the unplug away.
    {"RefusedFloodThenAnAcknowledgementAndAnUnplug",
     {"refuse mallory 25", "ack 05 1", "lost 1"},
     {{" SITE-COMMAND line: ack from the site by \"mallory\"", 20},
      {"FOLDED line: 5 more events within a minute not written one by one: refused SITE-COMMAND from \"mallory\"", 1},
      {" ACKNOWLEDGED unit 05: Fire; by ann", 1},
      {" LINE-LOST line", 1},
      {" LINE-BACK line", 1}}},
    {"EachSenderHasABudgetOfItsOwn",
     {"refuse ann 25", "refuse bob 21", "refuse cy 3"},
     {{"by \"ann\": refused", 20},
      {"by \"bob\": refused", 20},
      {"by \"cy\": refused", 3},
      {"5 more events within a minute not written one by one: refused SITE-COMMAND from \"ann\"", 1},
      {"1 more events within a minute not written one by one: refused SITE-COMMAND from \"bob\"", 1},
      {"FOLDED", 2}}},
    {"AFloodOfNewSendersSharesOneBudgetPastTheTable",
     {"refuse s0 1", "refuse s1 1", "refuse s2 1", "refuse s3 1", "refuse s4 1", "refuse s5 1", "refuse s6 1",
      "refuse s7 1", "refuse s8 1", "refuse s9 1", "refuse s10 1", "refuse s11 1", "refuse s12 1", "refuse s13 1",
      "refuse s14 1", "refuse s15 1", "refuse s16 1", "refuse s17 1", "refuse s18 1", "refuse s19 1", "refuse s20 1",
      "refuse s21 1", "refuse s22 1", "refuse s23 1", "refuse s24 1", "refuse s25 1", "refuse s26 1", "refuse s27 1",
      "refuse s28 1", "refuse s29 1", "refuse s30 1", "refuse s31 1", "refuse x 30"},
     {{"\": refused", 32 + 20},
      {"FOLDED line: 10 more events within a minute not written one by one: refused SITE-COMMAND from senders "
       "past the first 32",
       1}}},
    {"AlarmFlappingFoldsPerUnitAndLeavesOtherUnitsAndAcknowledgementsAlone",
     {"flap 07 15", "flap 08 3", "ack 07 2"},
     {{" ALARM-ON unit 07", 10},
      {" ALARM-OFF unit 07", 10},
      {" ALARM-ON unit 08", 3},
      {" ACKNOWLEDGED unit 07", 2},
      {"FOLDED unit 07: 16 more events within a minute not written one by one: ALARM-ON/ALARM-OFF/ALARM-LINE "
       "from unit 07",
       1},
      {"FOLDED", 1}}},
    {"NoAnswerFlappingHasABudgetApartFromTheAlarms",
     {"silent 09 12", "flap 09 10"},
     {{" NO-ANSWER unit 09", 10},
      {" ANSWERING unit 09", 10},
      {" ALARM-ON unit 09", 10},
      {"4 more events within a minute not written one by one: NO-ANSWER/ANSWERING from unit 09", 1},
      {"FOLDED", 1}}},
    {"OperatorActionsAndStationEventsAreNeverFolded",
     {"forget 03 30", "event STATION-RELOAD 25", "event SETTINGS-REFUSED 25", "lost 25"},
     {{" UNIT-FORGOTTEN unit 03: forgotten by ann", 30},
      {" STATION-RELOAD line", 25},
      {" SETTINGS-REFUSED line", 25},
      {" LINE-LOST line", 25},
      {" LINE-BACK line", 25},
      {"FOLDED", 0}}},
    // A sender whose minute is over gives its place up: the next minute's
    // senders each have their own budget again.
    {"ASendersPlaceIsFreedWhenItsMinuteIsOver",
     {"refuse s0 1", "refuse s1 1", "refuse s2 1", "refuse s3 1", "refuse s4 1", "refuse s5 1", "refuse s6 1",
      "refuse s7 1", "refuse s8 1", "refuse s9 1", "refuse s10 1", "refuse s11 1", "refuse s12 1", "refuse s13 1",
      "refuse s14 1", "refuse s15 1", "refuse s16 1", "refuse s17 1", "refuse s18 1", "refuse s19 1", "refuse s20 1",
      "refuse s21 1", "refuse s22 1", "refuse s23 1", "refuse s24 1", "refuse s25 1", "refuse s26 1", "refuse s27 1",
      "refuse s28 1", "refuse s29 1", "refuse s30 1", "refuse s31 1", "wait 61", "refuse late 21"},
     {{"by \"late\": refused", 20}, {"1 more events within a minute not written one by one: refused SITE-COMMAND from \"late\"", 1}}},
};

class JournalFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(JournalFolding, OnlyRepeatsOfOneKindFromOneSourceFold) {
    JournalRun run;
    for (const std::string& step : GetParam().steps) run.step(step);
    run.pass(61);
    const std::string journal = run.journal();
    for (const auto& [text, lines] : GetParam().lines) EXPECT_EQ(count(journal, text), lines) << text << "\n" << journal;
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalFolding, ::testing::ValuesIn(kFolds),
                         [](const auto& info) { return std::string(info.param.name); });

// Who acknowledged or silenced is on the line: the desk's user, or whom the
// site named.
TEST(JournalWho, AcknowledgementsAndSilencesNameWhoDidThem) {
    JournalRun run;
    run.reply(5, kOn + "Fire zone 5\r\n");
    run.reply(6, kOn + "\r\n");
    run.reply(7, kOn + "Smoke\r\n");
    run.supervisor.acknowledge(RowKind::Alarm, 5);
    run.supervisor.acknowledge(RowKind::Alarm, 6, "bob");
    run.supervisor.acknowledgeAll("carol");
    const std::string journal = run.journal();
    EXPECT_NE(journal.find(" ACKNOWLEDGED unit 05: Fire zone 5; by ann\r\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find(" ACKNOWLEDGED unit 06: by bob\r\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find(" ACKNOWLEDGED unit 07: Smoke; by carol\r\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find(" SILENCED line: by carol\r\n"), std::string::npos) << journal;
}

}  // namespace
}  // namespace corvanta
