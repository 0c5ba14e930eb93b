// The poll watchdog's judgement, on the facts the line's thread publishes:
// when polls count as stalled, and what the line's thread tells it.
#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

#include "monitor/poll.h"
#include "monitor/poll_stall.h"
#include "station/dispatch.h"
#include "supervision/supervisor.h"
#include "test_station.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::TestStation;

TEST(PollStallBound, ThreeFullCyclesOfTheRangeAndNeverUnderFiveSeconds) {
    // 32 units take about 1.6 s a cycle, 64 twice that.
    EXPECT_EQ(pollStallBound(false), 5s);
    EXPECT_EQ(pollStallBound(true), 10s);
    for (const bool range64 : {false, true}) {
        EXPECT_GE(pollStallBound(range64), 3 * pollCycle(range64));
        EXPECT_LT(pollStallBound(range64), 3 * pollCycle(range64) + 1s);
    }
}

// Looks once a second: (second, due, polls out so far) and the flow expected.
struct Look {
    int second;
    bool due;
    std::uint64_t pollsOut;
    PollFlow flow;
};
struct FlowCase {
    const char* name;
    bool range64;
    std::vector<Look> looks;
};

void PrintTo(const FlowCase& flowCase, std::ostream* out) { *out << flowCase.name; }

class PollStallWatchCases : public ::testing::TestWithParam<FlowCase> {};

TEST_P(PollStallWatchCases, FlowsAsExpected) {
    PollStallWatch watch;
    const auto start = std::chrono::steady_clock::time_point{} + 1000s;
    for (const Look& look : GetParam().looks) {
        SCOPED_TRACE("second " + std::to_string(look.second));
        EXPECT_EQ(watch.look(start + std::chrono::seconds(look.second), look.due, look.pollsOut, GetParam().range64),
                  look.flow);
    }
}

constexpr auto N = PollFlow::NotDue;
constexpr auto F = PollFlow::Flowing;
constexpr auto S = PollFlow::Stalled;

INSTANTIATE_TEST_SUITE_P(
    Looks, PollStallWatchCases,
    ::testing::Values(
        FlowCase{"PollsGoingOutNeverStall", false, {{0, true, 1, F}, {4, true, 80, F}, {9, true, 180, F}}},
        // The last poll at second 1: stalled once the bound has passed since, not a second sooner.
        FlowCase{"NoPollForTheBoundIsAStall", false, {{0, true, 5, F}, {1, true, 25, F}, {5, true, 25, F},
                                                        {6, true, 25, S}, {30, true, 25, S}}},
        FlowCase{"TheLongRangeWaitsTwiceAsLong", true, {{0, true, 5, F}, {9, true, 5, F}, {10, true, 5, S}}},
        FlowCase{"APollEndsTheStall", false, {{0, true, 5, F}, {5, true, 5, S}, {6, true, 6, F}, {10, true, 6, F},
                                               {11, true, 6, S}}},
        // A closed port or a window holding the line is no stall, however long;
        // polling due again counts from then, not from the poll before.
        FlowCase{"PollingNotDueNeverStalls", false, {{0, true, 5, F}, {1, false, 5, N}, {60, false, 5, N},
                                                      {61, true, 5, F}, {65, true, 5, F}, {66, true, 5, S}}},
        FlowCase{"DueFromTheStartWithoutAnyPoll", false, {{0, false, 0, N}, {1, true, 0, F}, {6, true, 0, S}}},
        FlowCase{"AStallThatIsNoLongerDueEnds", false, {{0, true, 5, F}, {5, true, 5, S}, {6, false, 5, N}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the line's thread publishes: a poll counts once its frame has left the
// port, and polling is due only with the port open, not lost, and no window
// holding the line.
TEST(PollLiveness, APollCountsOnceItsFrameIsOutAndDueFollowsTheLine) {
    TestStation t;
    t.startPolling();
    publishPollingDue(t.station);
    EXPECT_TRUE(t.station.liveness.due.load());
    pollTick(t.station);
    while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.station.liveness.pollsOut.load(), 0u) << "counted before the last character was out";
    onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.station.liveness.pollsOut.load(), 1u);

    const std::vector<std::tuple<const char*, bool, bool, bool, bool>> lines = {
        // name, port open, session holds the line, port lost, due
        {"open", true, false, false, true},
        {"closed", false, false, false, false},
        {"held by a window", true, true, false, false},
        {"lost", true, false, true, false},
    };
    for (const auto& [name, open, held, lost, due] : lines) {
        SCOPED_TRACE(name);
        t.port.setOpen(open);
        t.state.exclusiveMode = held;
        t.state.portLost = lost;
        t.state.range64 = !t.state.range64;
        publishPollingDue(t.station);
        EXPECT_EQ(t.station.liveness.due.load(), due);
        EXPECT_EQ(t.station.liveness.range64.load(), t.state.range64);
    }
}

struct RecordingLog final : JournalSink {
    std::vector<JournalEntry> entries;
    void write(const JournalEntry& entry) override { entries.push_back(entry); }
};

TEST(PollingStalledRow, RaisedOnceJournalledAndReturnedWhenPollsGoOutAgain) {
    TestStation t;
    t.startPolling();
    RecordingLog log;
    Supervisor supervisor(t.station, &log);
    supervisor.sessionStarted();
    log.entries.clear();

    supervisor.pollingStalled(true, "no poll has gone out for 5 s");
    // The watchdog says it once; a repeat is no second row or entry.
    supervisor.pollingStalled(true, "no poll has gone out for 6 s");
    ASSERT_EQ(supervisor.rows().size(), 1u);
    const SummaryRow row = supervisor.rows()[0];
    EXPECT_EQ(row.kind, RowKind::PollingStalled);
    EXPECT_EQ(row.unit, -1);
    EXPECT_EQ(row.state, RowState::ActiveUnacknowledged);
    EXPECT_EQ(row.text, "Polling stalled: no poll has gone out for 5 s");
    EXPECT_EQ(supervisor.countText(), "1 active, 1 to acknowledge");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].event, "POLLING-STALLED");
    EXPECT_EQ(log.entries[0].unit, -1);

    supervisor.pollingStalled(false, "polls go out again after 9 s without one");
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].event, "POLLING-STALL-ENDED");
    EXPECT_EQ(log.entries[1].text, "polls go out again after 9 s without one");
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].state, RowState::ReturnedUnacknowledged);
    supervisor.acknowledge(RowKind::PollingStalled, -1);
    EXPECT_TRUE(supervisor.rows().empty());
}

TEST(PollingStalledRow, ARowStillToAcknowledgeOutlivesARestart) {
    TestStation t;
    t.startPolling();
    {
        Supervisor before(t.station, nullptr);
        before.sessionStarted();
        before.pollingStalled(true, "no poll has gone out for 5 s");
    }
    Supervisor after(t.station, nullptr);
    after.sessionStarted();
    ASSERT_EQ(after.rows().size(), 1u);
    EXPECT_EQ(after.rows()[0].kind, RowKind::PollingStalled);
    // This run sees its line afresh: what stalled the last one is a row to acknowledge.
    EXPECT_EQ(after.rows()[0].state, RowState::ReturnedUnacknowledged);
}

}  // namespace
}  // namespace corvanta
