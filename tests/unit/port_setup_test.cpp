/*
 * Tests opening, closing and reopening the serial port through openPort, closePort, onPortLost,
 * startWithoutWindows and watchdogTick against the TestStation fakes. A successful open turns the
 * speed into a settings string ("19200" gives "19200,n,8,1"), sets a "Com N : " label, shows both
 * in a panel and enables polling. A failed open shows the port layer's error text in a message box
 * and changes nothing else. The watchdog retries a lost or never-opened port quietly, and closing
 * by the operator stops those retries.
 */
#include <gtest/gtest.h>

#include "station/dispatch.h"
#include "link/port_setup.h"
#include "monitor/poll.h"
#include "protocol/session.h"
#include "station/session_commands.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::TestStation;

struct PortSetupTest : ::testing::Test {
    TestStation t;
    // initialiseSession runs before each test opens any port.
    PortSetupTest() { initialiseSession(t.station); }
};

TEST_F(PortSetupTest, PortOneWithTheDefaults) {
    openPort(t.station, 1, "19200");
    ASSERT_EQ(t.port.openCalls.size(), 1u);
    EXPECT_EQ(t.port.openCalls[0].portNumber, 1);
    // Only the speed is passed in; no parity, eight data bits and one stop bit are appended to it.
    EXPECT_EQ(t.port.openCalls[0].settings, "19200,n,8,1");
    EXPECT_EQ(t.state.portSettings, "19200,n,8,1");
    EXPECT_EQ(t.state.portLabel, "Com 1 : ");
    // The panel text is the label, then the settings, then a trailing space.
    EXPECT_EQ(t.shell.panelTexts, (std::vector<std::string>{"Com 1 : 19200,n,8,1 "}));
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_FALSE(t.state.portOpenFailed);
    EXPECT_TRUE(t.shell.messages.empty());
}

TEST_F(PortSetupTest, EveryPortOpensItsOwnNumberWithItsLabel) {
    for (int number = 1; number <= 16; ++number) {
        // Closing first means each open in the loop starts from a closed port. Every number from 1
        // to 16 is accepted as given.
        closePort(t.station);
        openPort(t.station, number, "19200");
        EXPECT_EQ(t.port.openCalls.back().portNumber, number);
        const auto label = "Com " + std::to_string(number) + " : ";
        EXPECT_EQ(t.state.portLabel, label);
        EXPECT_EQ(t.shell.panelTexts.back(), label + "19200,n,8,1 ");
    }
}

// An out-of-range number (0, 17, -1 or 255) makes openPort open the last valid port, 5, again
// under its old label.
TEST_F(PortSetupTest, NumberOutsideOneToSixteenKeepsThePreviousPort) {
    openPort(t.station, 5, "19200");
    for (int number : {0, 17, -1, 255}) {
        closePort(t.station);
        openPort(t.station, number, "19200");
        EXPECT_EQ(t.port.openCalls.back().portNumber, 5) << number;
        EXPECT_EQ(t.state.portLabel, "Com 5 : ") << number;
    }
}

TEST_F(PortSetupTest, FailureShowsThePortLayersDescriptionAndChangesNothingElse) {
    openPort(t.station, 1, "19200");
    closePort(t.station);
    t.port.openError = "Device or resource busy: /dev/ttyS2";
    // Snapshot of the panel texts, to show that the failing open adds none.
    const auto panels = t.shell.panelTexts;

    openPort(t.station, 3, "19200");

    // Exactly one message box appears, titled with the application name, and its text is openError
    // word for word.
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.shell.messages[0].title, "Corvanta");
    EXPECT_EQ(t.shell.messages[0].text, "Device or resource busy: /dev/ttyS2");
    EXPECT_TRUE(t.state.portOpenFailed);
    EXPECT_EQ(t.shell.panelTexts, panels);
    EXPECT_FALSE(t.pollTimer.enabled);

    // A later successful open clears portOpenFailed and shows no further message.
    t.port.openError.clear();  // the operator chooses again
    openPort(t.station, 2, "19200");
    EXPECT_FALSE(t.state.portOpenFailed);
    EXPECT_EQ(t.shell.messages.size(), 1u);
}

// Here the open call succeeds but the port then reads closed. openPort returns without a message,
// a panel text, the failure flag or polling.
TEST_F(PortSetupTest, PortThatReadsClosedAfterOpeningEndsSilently) {
    t.port.closedAfterOpen = true;
    openPort(t.station, 1, "19200");
    EXPECT_FALSE(t.state.portOpenFailed);
    EXPECT_TRUE(t.shell.messages.empty());
    EXPECT_TRUE(t.shell.panelTexts.empty());
    EXPECT_FALSE(t.pollTimer.enabled);
}

TEST_F(PortSetupTest, ClosePortStopsPollingAndSaysNotConnect) {
    openPort(t.station, 1, "19200");
    closePort(t.station);
    // Each close writes kNotConnectText, even on an already closed port, so two closes add two
    // panel entries.
    closePort(t.station);  // closing a closed port is no error
    EXPECT_FALSE(t.port.isOpen());
    EXPECT_FALSE(t.pollTimer.enabled);
    EXPECT_EQ(t.shell.panelTexts,
              (std::vector<std::string>{"Com 1 : 19200,n,8,1 ", kNotConnectText, kNotConnectText}));
    openPort(t.station, 1, "19200");
    EXPECT_EQ(t.shell.panelTexts.back(), "Com 1 : 19200,n,8,1 ");
}

// After onPortLost the watchdog keeps opening the saved port number with the saved settings.
// Failures show no box and leave the panel at Not Connect. Once the port is back, polling resumes
// at the saved counter, 12, instead of restarting.
TEST_F(PortSetupTest, LostDeviceIsReopenedByTheWatchdogAndPollingResumesInPlace) {
    openPort(t.station, 9, "19200");
    t.watchdog.enabled = true;
    t.state.pollCounter = 12;
    t.state.pollAddress = "12";
    t.port.setOpen(true);

    onPortLost(t.station);
    EXPECT_FALSE(t.port.isOpen());
    EXPECT_EQ(t.shell.panelTexts.back(), " Not Connect ");

    // With the port lost this tick sends nothing.
    pollTick(t.station);  // fails against the lost port
    t.port.openError = "No such file or directory";
    watchdogTick(t.station);  // still unplugged: quietly, no box
    EXPECT_TRUE(t.shell.messages.empty());
    EXPECT_EQ(t.shell.panelTexts.back(), " Not Connect ");

    t.port.openError.clear();
    watchdogTick(t.station);  // plugged back in
    EXPECT_TRUE(t.port.isOpen());
    EXPECT_EQ(t.port.openCalls.back().portNumber, 9);
    EXPECT_EQ(t.port.openCalls.back().settings, "19200,n,8,1");
    EXPECT_EQ(t.shell.panelTexts.back(), "Com 9 : 19200,n,8,1 ");
    EXPECT_TRUE(t.pollTimer.enabled);

    const auto before = t.port.written.size();
    pollTick(t.station);
    while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
    // Only the send-completes are driven here, enough to see the whole frame for address 12 on the
    // port.
    EXPECT_EQ(t.port.written.substr(before), buildPollFrame("12"));

    const auto opens = t.port.openCalls.size();
    // With the port open, the watchdog makes no further open call.
    watchdogTick(t.station);  // open again: no further attempt
    EXPECT_EQ(t.port.openCalls.size(), opens);
}

// closePort after a loss cancels the retries: three watchdog ticks add no open call and the port
// stays closed.
TEST_F(PortSetupTest, ClosingByTheOperatorCancelsReopening) {
    openPort(t.station, 2, "19200");
    onPortLost(t.station);
    closePort(t.station);
    const auto opens = t.port.openCalls.size();
    for (int tick = 0; tick < 3; ++tick) watchdogTick(t.station);
    EXPECT_EQ(t.port.openCalls.size(), opens);
    EXPECT_FALSE(t.port.isOpen());
}

// A station without windows whose port does not open at its start waits for
// it: the watchdog tries it, but no line was ever open, so none is lost.
TEST_F(PortSetupTest, APortThatNeverOpenedIsAwaitedNotLost) {
    // startWithoutWindows tries port 3 once, gets this error, shows one message and marks the port
    // awaited, not lost.
    t.port.openError = "Com 3 (/dev/ttyUSB0) is in use by another program";
    startWithoutWindows(t.station, 3, false, false);
    EXPECT_FALSE(t.state.portLost);
    EXPECT_TRUE(t.state.portAwaited);
    EXPECT_EQ(t.shell.messages.size(), 1u);

    // Retries while the port is awaited add no message and never set portLost.
    watchdogTick(t.station);  // still held: quietly
    EXPECT_EQ(t.shell.messages.size(), 1u);
    EXPECT_FALSE(t.state.portLost);

    t.port.openError.clear();
    watchdogTick(t.station);  // let go by the other
    // Success clears portAwaited and opens port 3 with polling enabled.
    EXPECT_TRUE(t.port.isOpen());
    EXPECT_FALSE(t.state.portAwaited);
    EXPECT_EQ(t.port.openCalls.back().portNumber, 3);
    EXPECT_TRUE(t.pollTimer.enabled);

    // Lost after that, it is a lost line as any other.
    onPortLost(t.station);
    // Once opened, a loss sets portLost and leaves portAwaited clear.
    EXPECT_TRUE(t.state.portLost);
    EXPECT_FALSE(t.state.portAwaited);
}

}  // namespace
}  // namespace corvanta
