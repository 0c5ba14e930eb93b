#include <gtest/gtest.h>

#include "station/dispatch.h"
#include "link/pacer.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::LineLog;
using testing::TestStation;

// The send-complete events a port raises until the frame has drained.
void drain(TestStation& t) {
    while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    onCommEvent(t.station, CommSendComplete);
}

struct PacerTest : ::testing::Test {
    TestStation t;
    PacerTest() {
        initialiseSession(t.station);
        t.port.setOpen(true);
    }
};

TEST_F(PacerTest, OneCharacterPerSendCompleteWithRtsAndSettleAroundTheFrame) {
    enterExclusiveMode(t.station);
    startTransmission(t.station, buildKeyFrame("12", RemoteKey::Up));
    EXPECT_EQ(t.lineLog, (LineLog{"RTS off", "settle 500", "write 01"}));

    for (int event = 1; event < 6; ++event) {
        t.lineLog.clear();
        onCommEvent(t.station, CommSendComplete);
        EXPECT_EQ(t.lineLog.size(), 1u) << "event " << event;
    }
    // The last character goes out with the settle that follows it: the port
    // holds its send-complete back until the line has settled.
    t.lineLog.clear();
    onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.lineLog, (LineLog{"write 03", "settle 3000"}));
    EXPECT_EQ(t.port.written, buildKeyFrame("12", RemoteKey::Up));
    EXPECT_FALSE(t.port.rts);

    t.lineLog.clear();
    onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.lineLog, (LineLog{"RTS on"}));
    EXPECT_TRUE(t.port.rts);
}

TEST_F(PacerTest, LegacyOsSkipsBothSettleWaits) {
    t.state.legacyOs = true;
    enterExclusiveMode(t.station);
    startTransmission(t.station, buildKeyFrame("01", RemoteKey::Down));
    drain(t);
    EXPECT_TRUE(t.settleWait.counts.empty());
    EXPECT_EQ(t.port.settlesAfterLast, (std::vector<int>{0}));
    EXPECT_EQ(t.lineLog.front(), "RTS off");
    EXPECT_EQ(t.lineLog.back(), "RTS on");
}

TEST_F(PacerTest, DrainInPollModeAdvancesOnceAndRearmsThePollTimer) {
    startTransmission(t.station, buildPollFrame("00"));
    for (int i = 0; i < 5; ++i) onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.state.pollAddress, "00");
    EXPECT_EQ(t.pollTimer.enableCalls, 0);

    onCommEvent(t.station, CommSendComplete);  // finds the queue empty
    EXPECT_EQ(t.state.pollAddress, "01");
    EXPECT_EQ(t.state.pollCounter, 1);
    EXPECT_EQ(t.pollTimer.interval, kPollIntervalMs);
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_EQ(t.pollTimer.enableCalls, 1);
}

TEST_F(PacerTest, DrainInExclusiveModeNeverRearmsPolling) {
    enterExclusiveMode(t.station);
    startTransmission(t.station, buildKeyFrame("04", RemoteKey::Enter));
    drain(t);
    EXPECT_EQ(t.pollTimer.enableCalls, 0);
    EXPECT_EQ(t.state.pollAddress, "00");
    EXPECT_TRUE(t.state.exclusiveMode);
    EXPECT_EQ(t.shell.showMainCalls, 0);
}

TEST_F(PacerTest, ResetFrameIsFullySentAndRtsOnBeforeTheSessionEnds) {
    enterExclusiveMode(t.station);
    t.state.remoteAddress = "04";
    t.state.endSessionAfterSend = true;
    t.state.pollCounter = 9;
    t.state.pollAddress = "09";
    const auto reset = buildKeyFrame("04", RemoteKey::Reset);
    startTransmission(t.station, reset);
    for (std::size_t i = 1; i < reset.size(); ++i) onCommEvent(t.station, CommSendComplete);
    EXPECT_TRUE(t.state.exclusiveMode);  // last character written, not yet sent

    onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.port.written, reset);
    EXPECT_EQ(t.lineLog.back(), "RTS on");
    EXPECT_FALSE(t.state.exclusiveMode);
    EXPECT_FALSE(t.state.endSessionAfterSend);
    EXPECT_EQ(t.state.pollAddress, "00");  // polling restarts from 00, no advance
    EXPECT_EQ(t.shell.showMainCalls, 1);
    EXPECT_TRUE(t.pollTimer.enabled);
}

TEST_F(PacerTest, NewFrameReplacesTheRestOfAQueuedOne) {
    enterExclusiveMode(t.station);
    startTransmission(t.station, buildKeyFrame("04", RemoteKey::Programming));
    onCommEvent(t.station, CommSendComplete);
    onCommEvent(t.station, CommSendComplete);  // SOH "0" "4" written
    startTransmission(t.station, buildKeyFrame("04", RemoteKey::Up));
    drain(t);
    EXPECT_EQ(t.port.written, std::string("\x01" "04") + buildKeyFrame("04", RemoteKey::Up));
    EXPECT_EQ(t.settleWait.counts, (std::vector<int>{500, 500}));
    // Only the frame that reached its end asked for the settle after it.
    EXPECT_EQ(t.port.settlesAfterLast, (std::vector<int>{3000}));
}

TEST_F(PacerTest, ClosedPortStopsTheFrameAfterItsFirstFailedWrite) {
    t.port.setOpen(false);
    startTransmission(t.station, buildPollFrame("07"));
    EXPECT_EQ(t.lineLog, (LineLog{"RTS off", "settle 500", "write 01 failed"}));
    // No send-complete follows a failed write, so nothing more is tried; the
    // rest waits to be replaced by the next frame.
    EXPECT_EQ(t.state.transmitter.txQueue, buildPollFrame("07").substr(1));
    EXPECT_EQ(t.state.pollAddress, "00");
    EXPECT_EQ(t.pollTimer.enableCalls, 0);
}

TEST_F(PacerTest, EmptyFrameStillDrainsWithOneSendComplete) {
    // A send-complete with nothing queued is the drain, whatever started it.
    onCommEvent(t.station, CommSendComplete);
    EXPECT_EQ(t.state.pollAddress, "01");
    EXPECT_TRUE(t.port.rts);
}

}  // namespace
}  // namespace corvanta
