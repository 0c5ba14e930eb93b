#include <gtest/gtest.h>

#include "monitor/poll_mode.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::TestStation;

TEST(SessionState, EveryFieldStartsAtItsZeroValue) {
    const SessionState s;
    EXPECT_EQ(s.portNumber, 0);
    EXPECT_TRUE(s.baudText.empty() && s.portSettings.empty() && s.portLabel.empty());
    EXPECT_FALSE(s.portOpenFailed || s.settingsConfirmed || s.range64 || s.legacyOs);
    EXPECT_FALSE(s.exclusiveMode || s.endSessionAfterSend || s.pollTickBusy || s.alarmBeep);
    EXPECT_EQ(s.pollCounter, 0);
    EXPECT_EQ(s.beepTick, 0);
    EXPECT_TRUE(s.pollAddress.empty() && s.logDate.empty());
    for (int unit = 0; unit < kUnitCount; ++unit) {
        EXPECT_EQ(s.unitWindow[unit], nullptr);
        EXPECT_EQ(s.unitWindowOpen[unit], 0);
        EXPECT_EQ(s.unitAlarm[unit], 0);
        EXPECT_TRUE(s.unitPending[unit].empty());
    }
    EXPECT_TRUE(s.txQueue.empty() && s.txChar.empty() && s.txFrame.empty());
    EXPECT_TRUE(s.rxChar.empty() && s.rxAddressText.empty() && s.rxText.empty());
    EXPECT_EQ(s.rxState, 0);
    EXPECT_EQ(s.rxUnit, 0);
    EXPECT_EQ(s.termState, 0);
    EXPECT_EQ(s.cursorRow, 0);
    EXPECT_EQ(s.cursorCol, 0);
    EXPECT_FALSE(s.highlight);
    EXPECT_EQ(s.timeFieldIndex, 0);
    EXPECT_TRUE(s.remoteAddress.empty() && s.clockUnitId.empty());
    for (const auto& text : s.timeBytes) EXPECT_TRUE(text.empty());
    for (const auto& text : s.keyFrames) EXPECT_TRUE(text.empty());
    for (const auto& text : s.clockFields) EXPECT_TRUE(text.empty());
}

TEST(SessionState, TermSeqIsTheSameFieldAsRxText) {
    SessionState s;
    s.rxText = "abc";
    EXPECT_EQ(&s.termSeq(), &s.rxText);
}

TEST(InitialiseSession, SetsTheLoadValuesOverLeftovers) {
    TestStation t;
    auto& s = t.state;
    s.range64 = false;
    s.exclusiveMode = true;
    s.pollCounter = 17;
    s.pollAddress = "17";
    s.rxText = "r";
    s.rxAddressText = "05";
    s.txQueue = "q";
    s.rxChar = "c";
    s.txChar = "t";
    s.alarmBeep = true;
    s.beepTick = 2;
    s.unitPending[3] = "kept";

    initialiseSession(t.station);

    EXPECT_TRUE(s.range64);
    EXPECT_FALSE(s.exclusiveMode);
    EXPECT_EQ(s.pollCounter, 0);
    EXPECT_EQ(s.pollAddress, "00");
    EXPECT_TRUE(s.rxText.empty() && s.rxAddressText.empty() && s.txQueue.empty());
    EXPECT_TRUE(s.rxChar.empty() && s.txChar.empty());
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
    s.termState = 3;
    s.cursorRow = 5;
    s.cursorCol = 7;
    t.pollTimer.enabled = true;

    enterExclusiveMode(t.station);

    EXPECT_TRUE(s.exclusiveMode);
    EXPECT_FALSE(s.endSessionAfterSend);
    EXPECT_EQ(s.termState, 0);
    EXPECT_EQ(s.cursorRow, 0);
    EXPECT_EQ(s.cursorCol, 0);
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_EQ(t.shell.showMainCalls, 0);
}

TEST(ExclusiveMode, LeaveResetsTheSharedStateAndRestartsPollingAtZero) {
    TestStation t;
    auto& s = t.state;
    initialiseSession(t.station);
    enterExclusiveMode(t.station);
    s.endSessionAfterSend = true;
    s.termState = 2;
    s.cursorRow = 4;
    s.cursorCol = 9;
    s.rxText = "\x1b[";
    s.rxAddressText = "12";
    s.rxChar = "z";
    s.txChar = "y";
    s.pollCounter = 40;
    s.pollAddress = "40";
    s.remoteAddress = "12";
    s.unitPending[12] = "remote";
    s.unitPending[13] = "other";
    s.unitAlarm[12] = 1;
    s.txQueue = "rest";
    s.highlight = true;
    s.timeFieldIndex = 3;

    leaveExclusiveMode(t.station);

    EXPECT_FALSE(s.exclusiveMode || s.endSessionAfterSend);
    EXPECT_EQ(s.termState, 0);
    EXPECT_EQ(s.rxState, 0);
    EXPECT_EQ(s.cursorRow, 0);
    EXPECT_EQ(s.cursorCol, 0);
    EXPECT_TRUE(s.rxText.empty() && s.rxAddressText.empty() && s.rxChar.empty() &&
                s.txChar.empty());
    EXPECT_EQ(s.pollCounter, 0);
    EXPECT_EQ(s.pollAddress, "00");
    EXPECT_EQ(t.shell.showMainCalls, 1);
    EXPECT_EQ(t.pollTimer.interval, kPollIntervalMs);
    EXPECT_TRUE(t.pollTimer.enabled);
    // Left as they are.
    EXPECT_EQ(s.unitPending[12], "remote");
    EXPECT_EQ(s.unitPending[13], "other");
    EXPECT_EQ(s.unitAlarm[12], 1);
    EXPECT_EQ(s.txQueue, "rest");
    EXPECT_TRUE(s.highlight);
    EXPECT_EQ(s.timeFieldIndex, 3);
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

        leaveExclusiveMode(t.station);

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
    leaveExclusiveMode(t.station);
    EXPECT_FALSE(t.state.exclusiveMode);
}

}  // namespace
}  // namespace corvanta
