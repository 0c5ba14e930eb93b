#include <gtest/gtest.h>

#include <functional>

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "link/pacer.h"
#include "monitor/poll.h"
#include "monitor/poll_mode.h"
#include "monitor/unit_log.h"
#include "protocol/session.h"
#include "remote/remote_session.h"
#include "station/dispatch.h"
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

// Whatever frame a session leaves on the line, its drain is not a poll's:
// polling starts again at unit 00.
TEST_F(DispatchTest, TheFirstPollAfterASessionGoesToUnit00) {
    struct Case {
        const char* name;
        std::function<void(TestStation&)> endSessionWithAFrameGoingOut;
    };
    const auto sendComplete = [](TestStation& t) { onCommEvent(t.station, CommSendComplete); };
    const Case cases[] = {
        {"clock dialog closed while Read Clock goes out",
         [&](TestStation& t) {
             openClockDialog(t.station);
             sendReadClock(t.station);
             sendComplete(t);
             closeClockDialog(t.station);
         }},
        {"Remote Keyboard ended while a key frame goes out",
         [&](TestStation& t) {
             openRemoteKeyboard(t.station);
             startTransmission(t.station, buildKeyFrame("00", RemoteKey::Programming));
             sendComplete(t);
             endRemoteSession(t.station);
         }},
        {"session over while the poll frame before it goes out",
         [&](TestStation& t) {
             pollTick(t.station);
             sendComplete(t);
             enterExclusiveMode(t.station);
             leaveExclusiveMode(t.station);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStation t;
        t.startPolling();
        t.state.pollCounter = 17;
        t.state.pollAddress = "17";
        c.endSessionWithAFrameGoingOut(t);
        while (!t.state.txQueue.empty()) sendComplete(t);
        sendComplete(t);
        EXPECT_TRUE(t.pollTimer.enabled);
        for (const char* address : {"00", "01"}) {
            t.port.written.clear();
            pollTick(t.station);
            while (!t.state.txQueue.empty()) sendComplete(t);
            sendComplete(t);
            EXPECT_EQ(t.port.written, buildPollFrame(address));
        }
    }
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
