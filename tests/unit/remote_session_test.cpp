/*
 * Drives the Remote Keyboard session through a test station and checks what goes onto the line,
 * into the shell and into the station state. Opening the session takes the line in exclusive mode.
 * A confirmed Programming key sends its frame and enables the other keys, and each later key sends
 * a frame to the address picked at that moment. A frame counts as drained only on the
 * send-complete event that comes after the transmit queue empties. The later cases cover a key
 * that cuts a frame under way, Reset, closing, the 32-unit range, and losing and reopening the
 * port mid-session.
 */
#include <gtest/gtest.h>

#include <functional>

#include "link/port_setup.h"
#include "monitor/poll.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "remote/remote_session.h"
#include "station/dispatch.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::TestStation;

// Each test starts from a station that is already polling and has the wider range, so the picker
// takes addresses such as 45.
struct RemoteSessionTest : ::testing::Test {
    TestStation t;
    RemoteSessionTest() {
        t.startPolling();
        t.state.range64 = true;
    }
    // Send-complete events until the frame under way has drained.
    void drain() {
        while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
        // The extra event after the queue empties is the one a Reset acts on: ConfirmedReset shows
        // the station still exclusive after the loop and free only after this event.
        onCommEvent(t.station, CommSendComplete);
    }
    // Programming confirmed on the current address, its frame out.
    void startProgramming() {
        // Opening resets the address to 00, so these helpers always program unit 00.
        openRemoteKeyboard(t.station);
        pressRemoteKey(t.station, KeyProgramming);
        drain();
        // Cleared so that each test compares only the bytes its own steps write.
        t.port.written.clear();
    }
    const RemoteKeyboardModel& remote() const { return t.state.remote; }
};

// The highlight is set beforehand to show that opening keeps the terminal attribute. The picker
// starts at index 0 with address "00".
TEST_F(RemoteSessionTest, OpeningTakesTheLineWithOnlyProgrammingEnabled) {
    t.state.pollAddress = "17";
    t.state.terminal.highlight = true;
    openRemoteKeyboard(t.station);
    EXPECT_TRUE(t.state.exclusiveMode);
    EXPECT_FALSE(remote().keysEnabled);
    EXPECT_TRUE(remote().picker64);
    EXPECT_EQ(remote().pickerIndex, 0);
    EXPECT_EQ(t.state.remoteAddress, "00");
    EXPECT_EQ(t.shell.remoteShown, 1);
    EXPECT_TRUE(t.state.terminal.highlight);  // the attribute survives sessions

    // Opening does not touch the timer itself. The next tick sees exclusive mode, writes nothing
    // and disables the timer.
    pollTick(t.station);  // polling stops at the next tick
    EXPECT_TRUE(t.port.written.empty());
    EXPECT_FALSE(t.pollTimer.enabled);
}

TEST_F(RemoteSessionTest, ConfirmedProgrammingSendsItsFrameAndEnablesTheKeys) {
    openRemoteKeyboard(t.station);
    selectRemoteAddress(t.station, 5);
    // The address is shown with two digits, so 5 reads "05".
    EXPECT_EQ(programmingQuestion(t.state.remoteAddress), "Do you want to select Address 05 for Programming right?");
    pressRemoteKey(t.station, KeyProgramming);
    drain();
    EXPECT_EQ(t.port.written, buildFrame("05", "]PROGRAMM"));
    EXPECT_TRUE(remote().keysEnabled);
    // Programming does not set the end-after-send flag, so draining its frame leaves the session
    // open.
    EXPECT_TRUE(t.state.exclusiveMode);  // the drained frame hands nothing on
}

TEST_F(RemoteSessionTest, EachKeySendsItsOwnFrameToTheAddressChosenNow) {
    startProgramming();
    // Each key with the payload its frame must carry.
    const std::pair<int, std::string> keys[] = {
        {KeyUp, "/U"}, {KeyDown, "/D"}, {KeyEnter, "/S"}, {KeyEraseCharacter, "/B"}, {KeySaveStringInput, "/X"}};
    for (const auto& [key, payload] : keys) {
        // 10 + key gives each key its own address, so a frame still aimed at the previous key's
        // address would not match.
        selectRemoteAddress(t.station, 10 + key);
        pressRemoteKey(t.station, key);
        drain();
        EXPECT_EQ(t.port.written, buildFrame(twoDigitText(10 + key), payload)) << payload;
        t.port.written.clear();
    }
    EXPECT_TRUE(remote().keysEnabled);
}

TEST_F(RemoteSessionTest, ProgrammingOnAUnitThatDoesNotAnswerIsToldWithinTwoSeconds) {
    // What follows the Programming frame to unit 45, and whether the operator is told.
    const std::pair<const char*, std::function<void(TestStation&)>> cases[] = {
        {"silence", [](TestStation&) {}},
        {"other keys", [](TestStation& t) { pressRemoteKey(t.station, KeyDown); }},
        {"screen bytes", [](TestStation& t) { t.receive("\x1b[2J"); }},
        {"window closed", [](TestStation& t) { closeRemoteKeyboard(t.station); }},
    };
    // The watchdog is stepped at 0.4 s, 1.4 s and 2.4 s after Programming. The check requires
    // silence up to 1.4 s and the message by 2.4 s.
    for (const auto& [name, then] : cases) {
        // A fresh station per case, because the fixture's station would carry the previous case's
        // wait and messages.
        TestStation fresh;
        fresh.startPolling();
        fresh.state.range64 = true;
        openRemoteKeyboard(fresh.station);
        selectRemoteAddress(fresh.station, 45);
        pressRemoteKey(fresh.station, KeyProgramming);
        fresh.clock.monotonic += std::chrono::milliseconds(400);
        onWatchdog(fresh.station);
        EXPECT_TRUE(fresh.shell.messages.empty()) << name;
        then(fresh);
        fresh.clock.monotonic += std::chrono::milliseconds(1000);  // 1.4 s after
        onWatchdog(fresh.station);
        fresh.clock.monotonic += std::chrono::seconds(1);
        onWatchdog(fresh.station);
        // The operator is told only when nothing came back. Bytes from the unit count as an
        // answer, and closing the window drops the wait, even with other keys pressed meanwhile.
        if (std::string(name) == "silence" || std::string(name) == "other keys") {
            ASSERT_EQ(fresh.shell.messages.size(), 1u) << name;
            EXPECT_EQ(fresh.shell.messages[0].title, "Corvanta");
            EXPECT_EQ(fresh.shell.messages[0].text, "Unit 45 does not answer");
        } else {
            EXPECT_TRUE(fresh.shell.messages.empty()) << name;
        }
    }
}

// Every key from KeyUp onwards is tried before Programming is confirmed. None may write a byte.
TEST_F(RemoteSessionTest, KeysOtherThanProgrammingDoNothingUntilItIsConfirmed) {
    openRemoteKeyboard(t.station);
    for (int key = KeyUp; key < kRemoteKeyCount; ++key) pressRemoteKey(t.station, key);
    EXPECT_TRUE(t.port.written.empty());
}

// The first send-complete has written the start byte and "0" of the /U frame. Pressing Down drops
// the rest, and the whole /D frame follows the cut-off bytes.
TEST_F(RemoteSessionTest, AKeyPressedWhileAFrameIsGoingOutCutsIt) {
    startProgramming();
    pressRemoteKey(t.station, KeyUp);
    onCommEvent(t.station, CommSendComplete);  // SOH "0" written
    pressRemoteKey(t.station, KeyDown);
    drain();
    EXPECT_EQ(t.port.written, std::string("\x01" "0") + buildFrame("00", "/D"));
}

TEST_F(RemoteSessionTest, ConfirmedResetEndsTheSessionOnceItsFrameHasDrained) {
    // Pending lines of units 0 and 9 must survive the session's end untouched.
    t.state.unitPending[0] = "unfinished";
    t.state.unitPending[9] = "other unit";
    startProgramming();
    // Leaves a filled cell at row 3, column 1 drawn on white. The checks below see what the end
    // keeps of it.
    t.receive("\x1b[5m\x1b[3;1HMENU>");
    pressRemoteKey(t.station, KeyReset);
    EXPECT_TRUE(t.state.endSessionAfterSend);

    // Another key before the Reset frame is out replaces it; the session still ends.
    onCommEvent(t.station, CommSendComplete);
    // Enter replaces the unsent Reset frame, but the pending end stays set.
    pressRemoteKey(t.station, KeyEnter);
    const int showMainBefore = t.shell.showMainCalls;
    while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    EXPECT_TRUE(t.state.exclusiveMode);
    onCommEvent(t.station, CommSendComplete);

    EXPECT_FALSE(t.state.exclusiveMode);
    EXPECT_FALSE(t.state.endSessionAfterSend);
    EXPECT_EQ(t.shell.remoteHidden, 1);
    EXPECT_EQ(t.shell.showMainCalls, showMainBefore + 1);
    EXPECT_FALSE(remote().keysEnabled);
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_EQ(t.pollTimer.interval, kPollIntervalMs);
    // Polling restarts at 00 whatever address the session used.
    EXPECT_EQ(t.state.pollAddress, "00");
    // Texts go, backgrounds stay for the next showing.
    EXPECT_FALSE(t.state.remoteScreen.cell(3, 1).filled);
    EXPECT_TRUE(t.state.remoteScreen.cell(3, 1).white);
    EXPECT_EQ(t.state.unitPending[0], "unfinished");  // the unit goes on with it after the session
    EXPECT_EQ(t.state.unitPending[9], "other unit");

    t.port.written.clear();
    pollTick(t.station);
    // The tick writes only the first byte of the poll frame, and the rest waits in the queue.
    EXPECT_EQ(t.port.written, "\x01");  // the next poll goes to 00
    EXPECT_EQ(t.state.transmitter.txQueue, buildPollFrame("00").substr(1));
}

// Closing ends the session at once. Unlike an ending Reset, it sends nothing and also clears the
// white backgrounds.
TEST_F(RemoteSessionTest, ClosingEndsWithoutSendingAndDiscardsTheScreen) {
    startProgramming();
    t.receive("\x1b[5m\x1b[3;1HMENU>");
    closeRemoteKeyboard(t.station);
    EXPECT_TRUE(t.port.written.empty());
    EXPECT_FALSE(t.state.exclusiveMode);
    EXPECT_EQ(t.state.pollAddress, "00");
    EXPECT_FALSE(t.state.remoteScreen.cell(3, 1).white);  // a new window starts on the button face
}

// With the port closed, the Reset frame stays in the queue with only its first byte taken. No
// send-complete ever comes, so only closing ends the session.
TEST_F(RemoteSessionTest, WithTheClosedPortAConfirmedResetNeverEndsTheSession) {
    startProgramming();
    t.port.setOpen(false);
    pressRemoteKey(t.station, KeyReset);
    EXPECT_TRUE(t.state.exclusiveMode);
    EXPECT_EQ(t.state.transmitter.txQueue, buildFrame("00", "/R").substr(1));
    closeRemoteKeyboard(t.station);
    EXPECT_FALSE(t.state.exclusiveMode);
}

// Reopening mid-session clears the enabled keys, the chosen address and the end queued by the
// undrained Reset.
TEST_F(RemoteSessionTest, OpeningAgainStartsOver) {
    startProgramming();
    selectRemoteAddress(t.station, 12);
    pressRemoteKey(t.station, KeyReset);  // its frame not yet drained
    openRemoteKeyboard(t.station);
    EXPECT_FALSE(remote().keysEnabled);
    EXPECT_EQ(t.state.remoteAddress, "00");
    EXPECT_FALSE(t.state.endSessionAfterSend);
}

// With 32 units, picking 32 is ignored: both the address and the picker index stay at 31.
TEST_F(RemoteSessionTest, TheRangeOf32OffersAddressesUpTo31) {
    t.state.range64 = false;
    openRemoteKeyboard(t.station);
    EXPECT_FALSE(remote().picker64);
    selectRemoteAddress(t.station, 31);
    EXPECT_EQ(t.state.remoteAddress, "31");
    selectRemoteAddress(t.station, 32);
    EXPECT_EQ(t.state.remoteAddress, "31");
    EXPECT_EQ(remote().pickerIndex, 31);
}

TEST_F(RemoteSessionTest, APortLostInTheSessionIsToldReopenedAndCarriesAConfirmedReset) {
    t.state.portLabel = portLabelFor(1);
    startProgramming();
    selectRemoteAddress(t.station, 7);
    // The lost-port message names the port label set above, and the panel shows the not-connected
    // text.
    onPortLost(t.station);
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.shell.messages[0].text, "The port is lost: Com 1. It is opened again as soon as it is back.");
    EXPECT_EQ(t.shell.panelTexts.back(), kNotConnectText);

    // Reset confirmed while the port is gone: nothing can go out yet.
    pressRemoteKey(t.station, KeyReset);
    EXPECT_TRUE(t.port.written.empty());
    EXPECT_TRUE(t.state.exclusiveMode);

    // The watchdog brings the port back in exclusive mode too; the Reset
    // goes out whole and ends the session as usual.
    const std::size_t opens = t.port.openCalls.size();
    // The watchdog reopens the port even in exclusive mode and sends the first byte of the held
    // Reset frame.
    onWatchdog(t.station);
    EXPECT_EQ(t.port.openCalls.size(), opens + 1);
    EXPECT_EQ(t.port.written, "\x01");
    // The timer is switched off here so that the check at the end shows the session's end switched
    // it back on.
    t.pollTimer.enabled = false;
    drain();
    // The frame goes to 07, the address chosen before the port was lost.
    EXPECT_EQ(t.port.written, buildFrame("07", "/R"));
    EXPECT_FALSE(t.state.exclusiveMode);
    EXPECT_EQ(t.shell.remoteHidden, 1);
    EXPECT_TRUE(t.pollTimer.enabled);
}

// Reopening during the session must not restart polling. The timer stays off until closing ends
// the session.
TEST_F(RemoteSessionTest, APortBackInTheSessionStartsNoPolling) {
    startProgramming();
    onPortLost(t.station);
    t.pollTimer.enabled = false;
    onWatchdog(t.station);
    EXPECT_TRUE(t.port.isOpen());
    EXPECT_FALSE(t.pollTimer.enabled);
    EXPECT_TRUE(t.port.written.empty());
    closeRemoteKeyboard(t.station);  // closing still ends it at once
    EXPECT_FALSE(t.state.exclusiveMode);
    EXPECT_TRUE(t.pollTimer.enabled);
}

}  // namespace
}  // namespace corvanta
