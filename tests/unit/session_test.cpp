#include <gtest/gtest.h>

#include "monitor/poll.h"
#include "remote/remote_session.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::TestStation;

TEST(InitialiseSession, SetsTheLoadValuesOverLeftovers) {
    TestStation t;
    auto& s = t.state;
    s.range64 = false;
    s.exclusiveMode = true;
    s.pollCounter = 17;
    s.pollAddress = "17";
    s.receiver.rxState = RxState::Text;
    s.receiver.rxText = "r";
    s.receiver.rxAddressText = "05";
    s.transmitter.txQueue = "q";
    s.alarmBeep = true;
    s.beepTick = 2;
    s.unitPending[3] = "kept";

    initialiseSession(t.station);

    EXPECT_TRUE(s.range64);
    EXPECT_FALSE(s.exclusiveMode);
    EXPECT_EQ(s.pollCounter, 0);
    EXPECT_EQ(s.pollAddress, "00");
    EXPECT_EQ(s.receiver.rxState, RxState::Idle);
    EXPECT_TRUE(s.receiver.rxText.empty() && s.receiver.rxAddressText.empty());
    EXPECT_TRUE(s.transmitter.txQueue.empty());
    EXPECT_FALSE(s.alarmBeep);
    EXPECT_EQ(s.beepTick, 0);
    EXPECT_EQ(s.unitPending[3], "kept");  // the per-unit tables are the load's own step
}

TEST(ClearUnitTables, ClearsEveryUnit) {
    TestStation t;
    for (int unit = 0; unit < kUnitCount; ++unit) {
        t.state.unitWindowOpen[unit] = 1;
        t.state.unitPending[unit] = "x";
        t.state.unitAlarm[unit] = 1;
    }
    clearUnitTables(t.station);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        EXPECT_EQ(t.state.unitWindowOpen[unit], 0);
        EXPECT_TRUE(t.state.unitPending[unit].empty());
        EXPECT_EQ(t.state.unitAlarm[unit], 0);
    }
}

TEST(ExclusiveMode, EnterSetsTheModeAndLeavesTheTimerToThePollTick) {
    TestStation t;
    auto& s = t.state;
    s.endSessionAfterSend = true;
    s.terminal.termState = TermState::Text;
    s.terminal.cursorRow = 5;
    s.terminal.cursorCol = 7;
    t.pollTimer.enabled = true;

    enterExclusiveMode(t.station);

    EXPECT_TRUE(s.exclusiveMode);
    EXPECT_FALSE(s.endSessionAfterSend);
    EXPECT_EQ(s.terminal.termState, TermState::Idle);
    EXPECT_EQ(s.terminal.cursorRow, 0);
    EXPECT_EQ(s.terminal.cursorCol, 0);
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_EQ(t.shell.showMainCalls, 0);
}

// What the end of a session leaves behind, seen from the line and the screen:
// polling starts again at 00, a sequence cut short by the end is forgotten,
// while the attribute and what else the next session relies on stay.
TEST(ExclusiveMode, LeavingRestartsPollingAtZeroWithTheParserIdleAndTheAttributeKept) {
    TestStation t;
    t.startPolling();
    auto& s = t.state;
    s.pollCounter = 40;
    s.pollAddress = "40";
    s.unitPending[13] = "other";
    s.unitAlarm[12] = 1;
    enterExclusiveMode(t.station);
    // Highlight on, then a cursor sequence the session ends in the middle of.
    t.receive("\x1b[5m\x1b[3;");
    s.terminal.timeFieldIndex = 3;

    endRemoteSession(t.station);

    EXPECT_FALSE(s.exclusiveMode || s.endSessionAfterSend);
    EXPECT_EQ(t.shell.showMainCalls, 1);
    EXPECT_EQ(t.pollTimer.interval, kPollIntervalMs);
    EXPECT_TRUE(t.pollTimer.enabled);
    pollTick(t.station);
    EXPECT_EQ(t.port.written, buildPollFrame("00").substr(0, 1));
    while (!s.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.port.written, buildPollFrame("00"));
    EXPECT_EQ(s.unitPending[13], "other");
    EXPECT_EQ(s.unitAlarm[12], 1);
    EXPECT_EQ(s.terminal.timeFieldIndex, 3);

    // The next session: the rest of the old sequence is plain text outside
    // any run, and the attribute left on still draws on white.
    onCommEvent(t.station, CommSendComplete);
    enterExclusiveMode(t.station);
    t.receive("1HZ\x1b[2;1HA");
    EXPECT_FALSE(s.remoteScreen.cell(3, 1).filled);
    EXPECT_EQ(s.remoteScreen.cell(2, 1).text, 'A');
    EXPECT_TRUE(s.remoteScreen.cell(2, 1).white);
}

// The unit goes on with its line after the session, so the session drops none
// of it: the head stays pending and the line is logged whole when it completes,
// whichever unit the Remote Keyboard addressed, or none.
TEST(ExclusiveMode, AnUnfinishedLineOutlivesTheSessionAndIsLoggedWhole) {
    for (const char* remote : {"12", "", "ab", "99"}) {
        SCOPED_TRACE(remote);
        TestStation t;
        testing::RecordingUnitWindow window;
        t.startPolling();
        t.openUnitWindow(12, window);
        t.receive(testing::replyFrame("12", "one\r\n\x1b[1atwo\r\nunfin"));
        t.receive(testing::replyFrame("00", "zero"));
        enterExclusiveMode(t.station);
        t.state.remoteAddress = remote;

        endRemoteSession(t.station);

        EXPECT_EQ(t.state.unitPending[12], "unfin");
        EXPECT_EQ(t.state.unitPending[0], "zero");
        t.receive(testing::replyFrame("12", "ished\r\n"));
        t.receive(testing::replyFrame("00", " line\r\n"));
        EXPECT_EQ(testing::readFile(t.logFile("08-22-2007", "12")), "one\r\ntwo\r\nunfinished\r\n");
        EXPECT_EQ(window.lines, (std::vector<std::string>{"one", "two", "unfinished"}));
        EXPECT_EQ(testing::readFile(t.logFile("08-22-2007", "00")), "zero line\r\n");
        EXPECT_EQ(t.state.unitAlarm[12], 1);
    }
}

TEST(ExclusiveMode, EnteringTwiceThenLeavingOnceReturnsToPolling) {
    TestStation t;
    enterExclusiveMode(t.station);
    t.state.endSessionAfterSend = true;
    enterExclusiveMode(t.station);
    EXPECT_TRUE(t.state.exclusiveMode);
    EXPECT_FALSE(t.state.endSessionAfterSend);
    endRemoteSession(t.station);
    EXPECT_FALSE(t.state.exclusiveMode);
}

}  // namespace
}  // namespace corvanta
