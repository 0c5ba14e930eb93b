/*
 * Exercises the station's poll cycle by calling pollTick, watchdogTick and onCommEvent directly
 * against the TestStation fakes: port, timers, line log, beeper and clock. A tick drops RTS, waits
 * to settle and writes only the frame's first byte. The rest of the frame waits in the transmitter
 * queue, and send-complete events drain it. The tests check that the address counter wraps at the
 * configured range, that the watchdog restarts a stalled cycle, that exclusive mode suppresses
 * polls, re-arming and beeps, the alarm beep cadence, and the date check done inside a tick.
 */
#include <gtest/gtest.h>

#include "station/dispatch.h"
#include "link/pacer.h"
#include "monitor/poll.h"
#include "monitor/unit_log.h"
#include "remote/remote_session.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::LineLog;
using testing::replyFrame;
using testing::TestStation;

// Each test starts from a station on which startPolling has already run.
struct PollTest : ::testing::Test {
    TestStation t;
    PollTest() {
        t.startPolling();
    }
    // One poll tick and its frame's send-completes; returns the frame sent.
    std::string pollOnce() {
        // Remembers how much the fake port had written, so only this call's bytes are returned.
        const auto before = t.port.written.size();
        pollTick(t.station);
        while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
        // One more send-complete after the queue runs empty, as the line gives after its last
        // byte. Tests below expect pollTickBusy cleared once pollOnce returns.
        onCommEvent(t.station, CommSendComplete);
        return t.port.written.substr(before);
    }
};

TEST_F(PollTest, PollTickSendsTheFrameInTheStepsOrder) {
    t.pollTimer.enabled = true;
    pollTick(t.station);
    // The tick turns the poll timer off while its frame is going out.
    EXPECT_FALSE(t.pollTimer.enabled);
    EXPECT_FALSE(t.state.pollTickBusy);
    // The order is fixed: RTS off, a 500 settle wait, then one byte. The remainder of the frame,
    // without its first character, sits in txQueue for the send-completes.
    EXPECT_EQ(t.lineLog, (LineLog{"RTS off", "settle 500", "write 01"}));
    EXPECT_EQ(t.state.transmitter.txQueue, buildPollFrame("00").substr(1));
}

TEST_F(PollTest, CycleRunsOverTheRangeAndBackToZero) {
    for (bool range64 : {true, false}) {
        SCOPED_TRACE(range64 ? "00-63" : "00-31");
        initialiseSession(t.station);
        t.state.range64 = range64;
        const int units = range64 ? 64 : 32;
        // 2 * units + 1 rounds cover two full wraps and then the first address again. For 32 units
        // that is rounds 0 to 64, sending 00 to 31, 00 to 31, then 00.
        for (int round = 0; round < 2 * units + 1; ++round) {
            EXPECT_EQ(pollOnce(), buildPollFrame(twoDigitText(round % units))) << round;
            // After each poll, the address text already names the next counter value in two-digit
            // form.
            EXPECT_EQ(t.state.pollAddress, twoDigitText(t.state.pollCounter));
        }
    }
}

// The counter is 40 when the range narrows to 32. Address 40 still goes out once, then the cycle
// restarts at 00 instead of wrapping to 41 % 32.
TEST_F(PollTest, NarrowingTheRangeAboveTheNewTopFinishesTheDuePollThenStartsAtZero) {
    t.state.pollCounter = 40;
    t.state.pollAddress = "40";
    t.state.range64 = false;
    EXPECT_EQ(pollOnce(), buildPollFrame("40"));
    EXPECT_EQ(pollOnce(), buildPollFrame("00"));
    EXPECT_EQ(pollOnce(), buildPollFrame("01"));
}

TEST_F(PollTest, LegacyOsPollsWithoutSettleWaits) {
    t.state.legacyOs = true;
    pollOnce();
    // With legacyOs no settle wait is recorded at all, yet RTS is still dropped first.
    EXPECT_TRUE(t.settleWait.counts.empty());
    EXPECT_EQ(t.lineLog.front(), "RTS off");
}

// A closed port makes the write fail, so no send-complete arrives and nothing re-arms the timer.
// Only watchdogTick restores it at kPollIntervalMs. The address does not advance until a frame
// actually goes out.
TEST_F(PollTest, StalledCycleIsRestartedByTheWatchdogAtTheSameAddress) {
    t.state.pollCounter = 7;
    t.state.pollAddress = "07";
    t.port.setOpen(false);
    pollTick(t.station);  // the write fails: no send-complete, nothing re-arms
    EXPECT_FALSE(t.pollTimer.enabled);

    watchdogTick(t.station);
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_EQ(t.pollTimer.interval, kPollIntervalMs);
    EXPECT_TRUE(t.watchdog.enabled);

    pollTick(t.station);  // still closed: once a second, same address
    EXPECT_EQ(t.state.pollAddress, "07");
    t.port.setOpen(true);
    watchdogTick(t.station);
    EXPECT_EQ(pollOnce(), buildPollFrame("07"));
    // The counter moves on only after the poll at 07 was really sent.
    EXPECT_EQ(t.state.pollAddress, "08");
}

// In exclusive mode the tick drops RTS and settles but writes nothing, and it leaves pollTickBusy
// set. With that flag set, six watchdog ticks neither re-arm the timer nor advance beepTick.
// endRemoteSession re-enables polling.
TEST_F(PollTest, ExclusiveModeMeansNoPollNoRearmAndNoBeep) {
    t.state.alarmBeep = true;
    t.state.beepTick = 1;
    enterExclusiveMode(t.station);
    t.pollTimer.enabled = true;
    pollTick(t.station);
    EXPECT_EQ(t.lineLog, (LineLog{"RTS off", "settle 500"}));
    EXPECT_TRUE(t.port.written.empty());
    EXPECT_TRUE(t.state.pollTickBusy);
    EXPECT_FALSE(t.pollTimer.enabled);

    for (int tick = 0; tick < 6; ++tick) watchdogTick(t.station);
    EXPECT_FALSE(t.pollTimer.enabled);
    EXPECT_EQ(t.pollTimer.enableCalls, 0);
    EXPECT_EQ(t.beeper.beeps, 0);
    EXPECT_EQ(t.state.beepTick, 1);
    EXPECT_TRUE(t.watchdog.enabled);

    endRemoteSession(t.station);
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_EQ(pollOnce(), buildPollFrame("00"));
    EXPECT_FALSE(t.state.pollTickBusy);
}

// An alarm-on reply starts the beep count. Beeps then come on every third watchdog tick: the
// cumulative counts after ticks 3, 6 and 9 are 1, 2 and 3.
TEST_F(PollTest, FirstBeepOnTheThirdWatchdogTickAfterAlarmOnThenEveryThird) {
    t.receive(replyFrame("05", "\x1b[1a"));
    ASSERT_TRUE(t.state.alarmBeep);
    std::vector<int> beepsAfterTick;
    for (int tick = 0; tick < 9; ++tick) {
        watchdogTick(t.station);
        beepsAfterTick.push_back(t.beeper.beeps);
    }
    EXPECT_EQ(beepsAfterTick, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}));

    // A further alarm-on starts the count again; alarm-off from any unit stops it.
    watchdogTick(t.station);
    // A new alarm-on resets beepTick to 0 even while the beep is already running.
    t.receive(replyFrame("09", "\x1b[1a\r\n"));
    EXPECT_EQ(t.state.beepTick, 0);
    // Alarm-off from this unit stops the beep, so six more ticks add none.
    t.receive(replyFrame("09", "\x1b[0a\r\n"));
    for (int tick = 0; tick < 6; ++tick) watchdogTick(t.station);
    EXPECT_EQ(t.beeper.beeps, 3);
}

// A busy tick is one still in progress. The watchdog then makes no enable call on the poll timer
// and keeps itself enabled.
TEST_F(PollTest, WatchdogLeavesABusyPollTickAlone) {
    t.state.pollTickBusy = true;
    watchdogTick(t.station);
    EXPECT_EQ(t.pollTimer.enableCalls, 0);
    EXPECT_TRUE(t.watchdog.enabled);
}

// The date check runs inside pollTick once the frame's first character is written. The first tick
// creates the day's log folder. In exclusive mode nothing is written, so a new date goes unnoticed
// until a tick after endRemoteSession.
TEST_F(PollTest, ChangeOfDateIsCheckedAfterThePollFramesFirstCharacter) {
    t.clock.time = {2007, 8, 23, 0, 0, 1};
    pollTick(t.station);
    EXPECT_EQ(t.state.logDate, "08-23-2007");
    EXPECT_TRUE(std::filesystem::is_directory(t.station.logFolder / "08-23-2007"));

    // Not in exclusive mode: the first poll tick after the session notices it.
    enterExclusiveMode(t.station);
    t.clock.time = {2007, 8, 24, 0, 0, 1};
    pollTick(t.station);
    EXPECT_EQ(t.state.logDate, "08-23-2007");
    endRemoteSession(t.station);
    pollTick(t.station);
    EXPECT_EQ(t.state.logDate, "08-24-2007");
}

}  // namespace
}  // namespace corvanta
