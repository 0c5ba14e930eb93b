#include <gtest/gtest.h>

#include "station/dispatch.h"
#include "monitor/unit_log.h"
#include "monitor/poll_mode.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::replyFrame;
using testing::TestStation;

struct DispatchTest : ::testing::Test {
    TestStation t;
    DispatchTest() {
        t.startPolling();
    }
};

TEST_F(DispatchTest, EachReceiveEventTakesExactlyOneOfTheWaitingCharacters) {
    const auto frame = replyFrame("05", "abc\r\n");
    t.port.feed(frame);  // all of it waits at once
    for (std::size_t i = 0; i < frame.size(); ++i) {
        onCommEvent(t.station, CommReceive);
        EXPECT_EQ(t.port.waiting(), frame.size() - i - 1);
        EXPECT_EQ(t.state.rxChar, frame.substr(i, 1));
    }
    // In order and none lost: the reply is whole.
    EXPECT_EQ(t.shell.indicators.size(), 1u);
    EXPECT_EQ(testing::readFile(t.logFile("08-22-2007", "05")), "abc\r\n");

    onCommEvent(t.station, CommReceive);  // nothing waiting
    EXPECT_TRUE(t.state.rxChar.empty());
    EXPECT_EQ(t.state.rxState, 0);
}

TEST_F(DispatchTest, InExclusiveModeNoCharacterReachesTheReplyReceiver) {
    enterExclusiveMode(t.station);
    t.receive(replyFrame("05", "\x1b[1aFire\r\n"));
    EXPECT_EQ(t.port.waiting(), 0u);  // the terminal side read every one
    EXPECT_EQ(t.state.rxState, 0);
    EXPECT_TRUE(t.shell.indicators.empty());
    EXPECT_TRUE(t.state.unitPending[5].empty());
    EXPECT_FALSE(t.state.alarmBeep);
}

TEST_F(DispatchTest, ModeIsTestedForEveryCharacter) {
    const auto frame = replyFrame("05", "ab\r\n");
    t.receive(frame.substr(0, 5));
    enterExclusiveMode(t.station);
    t.receive(frame.substr(5));  // the rest goes to the terminal side
    EXPECT_TRUE(t.shell.indicators.empty());
    leaveExclusiveMode(t.station);
    EXPECT_EQ(t.state.rxState, 0);
    t.receive(replyFrame("06", "\x15"));
    ASSERT_EQ(t.shell.indicators.size(), 1u);
    EXPECT_EQ(t.shell.indicators[0].unit, 6);
}

TEST_F(DispatchTest, OtherEventsChangeNothing) {
    t.port.feed("\x01");
    t.state.txQueue = "rest";
    for (int event : {0, 3, 4, 7, 8, -1, 1000}) onCommEvent(t.station, event);
    EXPECT_EQ(t.port.waiting(), 1u);
    EXPECT_EQ(t.state.txQueue, "rest");
    EXPECT_TRUE(t.lineLog.empty());
    EXPECT_EQ(t.state.rxState, 0);
    EXPECT_EQ(t.state.pollAddress, "00");
}

}  // namespace
}  // namespace corvanta
