#include <gtest/gtest.h>

#include <functional>

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "link/pacer.h"
#include "monitor/poll.h"
#include "monitor/receiver.h"
#include "monitor/unit_log.h"
#include "protocol/session.h"
#include "remote/remote_session.h"
#include "station/dispatch.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::readFile;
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
    }
    // In order and none lost: the reply is whole.
    EXPECT_EQ(t.shell.indicators.size(), 1u);
    EXPECT_EQ(testing::readFile(t.logFile("08-22-2007", "05")), "abc\r\n");

    onCommEvent(t.station, CommReceive);  // nothing waiting
    EXPECT_EQ(t.state.receiver.rxState, RxState::Idle);
    EXPECT_EQ(t.shell.indicators.size(), 1u);
}

TEST_F(DispatchTest, InExclusiveModeNoCharacterReachesTheReplyReceiver) {
    enterExclusiveMode(t.station);
    t.receive(replyFrame("05", "\x1b[1aFire\r\n"));
    EXPECT_EQ(t.port.waiting(), 0u);  // the terminal side read every one
    EXPECT_EQ(t.state.receiver.rxState, RxState::Idle);
    EXPECT_TRUE(t.shell.indicators.empty());
    EXPECT_TRUE(t.state.unitPending[5].empty());
    EXPECT_FALSE(t.state.alarmBeep);
}

// The characters the remote screen shows on row, in cell order.
std::string screenRow(const SessionState& s, int row) {
    std::string text;
    for (int col = 0; col < RemoteScreen::kColumns; ++col) {
        if (s.remoteScreen.cell(row, col).filled) text += s.remoteScreen.cell(row, col).text;
    }
    return text;
}

// The reply to the last poll may still be arriving when a session takes the
// line: the reply receiver finishes it, and only what follows its ETX is the
// unit's terminal stream. Cut at every point of the reply, with the session
// still on when the rest arrives or already over.
TEST_F(DispatchTest, AReplyStillArrivingWhenASessionBeginsIsFinishedFirst) {
    const std::string reply = replyFrame("05", "\x1b[1a" "Fire\r\nhalf");
    const std::string screen = "\x1b[3;1HMENU>";
    for (const bool sessionOver : {false, true}) {
        for (std::size_t split = 1; split < reply.size(); ++split) {
            SCOPED_TRACE((sessionOver ? "session over, split " : "session on, split ") +
                         std::to_string(split));
            TestStation t;
            t.startPolling();
            t.receive(reply.substr(0, split));
            enterExclusiveMode(t.station);
            if (sessionOver) endRemoteSession(t.station);
            t.receive(reply.substr(split));
            if (!sessionOver) t.receive(screen);

            EXPECT_EQ(readFile(t.logFile("08-22-2007", "05")), "Fire\r\n");
            EXPECT_EQ(t.state.unitPending[5], "half");
            EXPECT_EQ(t.state.unitAlarm[5], 1);
            EXPECT_EQ(t.state.receiver.rxState, RxState::Idle);
            EXPECT_EQ(screenRow(t.state, 3), sessionOver ? "" : "MENU>");
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A unit answers a poll once the frame is out, and the operator's command
// may come at any point of that: while the poll frame still goes out, or
// after it and before the first byte of the reply. The reply, several lines
// at once or a few character times late, is the last poll's; the session's
// own answer that follows it is the window's.
TEST(PollReplyDue, TheReplyToTheLastPollBeforeASessionIsNeverLost) {
    using namespace std::chrono_literals;
    static constexpr auto kCharacterTime = 521us;
    struct Session {
        const char* name;
        std::function<void(TestStation&)> open;
        std::function<void(TestStation&)> sendCommand;
        std::string answer;
        std::function<bool(const TestStation&)> answered;
    };
    const Session sessions[] = {
        {"Remote Keyboard", [](TestStation& t) { openRemoteKeyboard(t.station); },
         [](TestStation& t) { pressRemoteKey(t.station, KeyProgramming); }, "\x1b[3;1HMENU>",
         [](const TestStation& t) { return screenRow(t.state, 3) == "MENU>"; }},
        {"Time / Date", [](TestStation& t) { openClockDialog(t.station); },
         [](TestStation& t) { sendReadClock(t.station); }, "\x1b[TD\x22\x08\x07\x16\x50\x05",
         [](const TestStation& t) { return t.state.clock.showsUnitClock; }},
    };
    enum class Moment { PollGoingOut, PollOut };
    const std::string reply = replyFrame("04", "Door open\r\nDoor closed\r\nZone 3 armed\r\n");
    for (const Session& session : sessions) {
        for (const Moment moment : {Moment::PollGoingOut, Moment::PollOut}) {
            // The command's own frame long after the reply, or as soon as the window opens.
            for (const bool commandAtOnce : {false, true}) {
                for (int late = 0; late <= 4; ++late) {
                    SCOPED_TRACE(std::string(session.name) +
                                 (moment == Moment::PollGoingOut ? ", poll going out" : ", poll out") +
                                 (commandAtOnce ? ", command at once" : ", command later") + ", late " +
                                 std::to_string(late));
                    TestStation t;
                    t.startPolling();
                    t.state.pollCounter = 4;
                    t.state.pollAddress = "04";
                    const auto sendComplete = [&t] {
                        t.clock.monotonic += kCharacterTime;
                        onCommEvent(t.station, CommSendComplete);
                    };
                    pollTick(t.station);
                    if (moment == Moment::PollGoingOut) {
                        sendComplete();
                        session.open(t);
                    }
                    while (!t.state.transmitter.txQueue.empty()) sendComplete();
                    sendComplete();  // the poll frame has drained
                    if (moment == Moment::PollOut) session.open(t);
                    if (commandAtOnce) {
                        session.sendCommand(t);
                        while (!t.state.transmitter.txQueue.empty()) sendComplete();
                        sendComplete();
                    }
                    t.clock.monotonic += late * kCharacterTime;
                    for (const char c : reply) {
                        t.clock.monotonic += kCharacterTime;
                        t.receive(std::string_view(&c, 1));
                    }
                    if (!commandAtOnce) {
                        t.clock.monotonic += 5s;
                        session.sendCommand(t);
                        while (!t.state.transmitter.txQueue.empty()) sendComplete();
                        sendComplete();
                    }
                    t.receive(session.answer);

                    EXPECT_EQ(readFile(t.logFile("08-22-2007", "04")),
                              "Door open\r\nDoor closed\r\nZone 3 armed\r\n");
                    EXPECT_EQ(t.state.receiver.rxState, RxState::Idle);
                    EXPECT_TRUE(session.answered(t));
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// Once the session has sent its own frame and the time a unit has to answer
// a poll is over, the line carries the session's stream: an SOH in it is no
// reply.
TEST(PollReplyDue, AfterTheAnswerTimeASessionsStreamIsItsOwn) {
    TestStation t;
    t.startPolling();
    pollTick(t.station);
    while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    onCommEvent(t.station, CommSendComplete);
    openRemoteKeyboard(t.station);
    pressRemoteKey(t.station, KeyProgramming);
    while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    onCommEvent(t.station, CommSendComplete);
    t.clock.monotonic += kReplyWindow;
    t.receive(replyFrame("00", "Door open\r\n") + "\x1b[3;1HMENU>");
    EXPECT_FALSE(std::filesystem::exists(t.logFile("08-22-2007", "00")));
    EXPECT_EQ(screenRow(t.state, 3), "MENU>");
}

// In a session the station's own frames end a reply that lost its ETX, as a
// poll frame does in poll mode: once the line has been quiet 20 ms, the
// unit's answer to the key is its screen, not more of that reply.
TEST_F(DispatchTest, InASessionAReplyThatLostItsEtxEndsWithTheNextFrameOnAQuietLine) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::milliseconds quiet;
        bool frameSent;
        bool dropped;
    };
    const Case cases[] = {
        {"quiet 20 ms, then a key frame", 20ms, true, true},
        {"quiet a minute, then a key frame", 60000ms, true, true},
        {"bytes 19 ms ago, then a key frame", 19ms, true, false},
        {"quiet a minute, no frame sent", 60000ms, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStation t;
        t.startPolling();
        t.receive("\x01" "05\x02" "Partial");
        enterExclusiveMode(t.station);
        t.clock.monotonic += c.quiet;
        if (c.frameSent) {
            startTransmission(t.station, buildKeyFrame("05", RemoteKey::Programming));
            while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
            onCommEvent(t.station, CommSendComplete);
        }
        t.receive("\x1b[3;1HMENU>");
        EXPECT_EQ(screenRow(t.state, 3), c.dropped ? "MENU>" : "");
        EXPECT_EQ(t.state.receiver.rxState, c.dropped ? RxState::Idle : RxState::Text);
        t.receive("\r\nx\x03");  // an ETX after all: only a reply still open takes it
        EXPECT_EQ(std::filesystem::exists(t.logFile("08-22-2007", "05")), !c.dropped);
    }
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
             endRemoteSession(t.station);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStation t;
        t.startPolling();
        t.state.pollCounter = 17;
        t.state.pollAddress = "17";
        c.endSessionWithAFrameGoingOut(t);
        while (!t.state.transmitter.txQueue.empty()) sendComplete(t);
        sendComplete(t);
        EXPECT_TRUE(t.pollTimer.enabled);
        for (const char* address : {"00", "01"}) {
            t.port.written.clear();
            pollTick(t.station);
            while (!t.state.transmitter.txQueue.empty()) sendComplete(t);
            sendComplete(t);
            EXPECT_EQ(t.port.written, buildPollFrame(address));
        }
    }
}

TEST_F(DispatchTest, OtherEventsChangeNothing) {
    t.port.feed("\x01");
    t.state.transmitter.txQueue = "rest";
    for (int event : {0, 3, 4, 7, 8, -1, 1000}) onCommEvent(t.station, event);
    EXPECT_EQ(t.port.waiting(), 1u);
    EXPECT_EQ(t.state.transmitter.txQueue, "rest");
    EXPECT_TRUE(t.lineLog.empty());
    EXPECT_EQ(t.state.receiver.rxState, RxState::Idle);
    EXPECT_EQ(t.state.pollAddress, "00");
}

}  // namespace
}  // namespace corvanta
