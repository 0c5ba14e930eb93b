// The station end to end: the core with the real port layer and a headless
// shell, against the unit simulator over a pseudo-terminal.
#include <QFileInfo>
#include <algorithm>
#include <QTimer>
#include <csignal>

#include "event_wait.h"
#include "link/pacer.h"
#include "link/port_setup.h"
#include "platform/qt_serial_port.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "station_fixture.h"

#include <QSettings>

#include "platform/settings.h"

#include <QSettings>

#include "platform/settings.h"

namespace corvanta::e2e {
namespace {

using C = IndicatorColour;
using namespace std::chrono_literals;

const std::string kPanelOpen = "Com 1 : 19200,n,8,1 ";

// True when each address follows the one before it in a range of size units.
::testing::AssertionResult inCycleOrder(const std::vector<int>& addresses, int units) {
    for (std::size_t i = 1; i < addresses.size(); ++i) {
        if (addresses[i] != (addresses[i - 1] + 1) % units) {
            return ::testing::AssertionFailure() << "address " << addresses[i] << " after "
                                                 << addresses[i - 1] << " at poll " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(StationOverPty, PollCycleCoversTheRangeInOrder) {
    startSimulator({"00-31 nak"});
    startStation(/*range64=*/true);
    EXPECT_EQ(shell.panelText(), kPanelOpen);
    ASSERT_TRUE(waitFor([&] { return polledAddresses().size() >= 80; }));
    const auto addresses = polledAddresses();
    EXPECT_EQ(addresses.front(), 0);
    EXPECT_TRUE(inCycleOrder(addresses, 64));
    for (int unit = 0; unit < 32; ++unit) {
        ASSERT_TRUE(shell.hasColour(unit)) << unit;
        EXPECT_EQ(shell.colour(unit), C::Yellow) << unit;
    }
    for (int unit = 32; unit < 64; ++unit) EXPECT_FALSE(shell.hasColour(unit)) << unit;
}

TEST_F(StationOverPty, RepliesSetStatusesAndLinesLandByteExactInTheDaysLogs) {
    startSimulator({
        "00-06 nak",
        "01 line \"Door 1 opened\"",
        "02 text \"Mains failed\\r\\nOn battery\\r\\n\"",
        "03 text \"Battery \"",
        "03 text \"low\\r\\n\"",
        "04 alarm-on \"Fire zone 4\"",
        "04 alarm-off \"Fire zone 4 reset\"",
        "05 line \"Temp 21\\xB0C \\x01\\x02 \\xFF\"",
        "06 alarm-on \"Gas\"",
    });
    startStation(false);
    const std::string unit2 = "Mains failed\r\nOn battery\r\n";
    ASSERT_TRUE(waitFor([&] {
        return logOf(2) == unit2 && logOf(4).size() > 13 && logOf(3).size() > 0;
    }));
    // One more full cycle: nothing else may arrive.
    const auto seen = polledAddresses().size();
    ASSERT_TRUE(waitFor([&] { return polledAddresses().size() >= seen + 33; }));

    EXPECT_EQ(logOf(1), "Door 1 opened\r\n");
    EXPECT_EQ(logOf(2), unit2);
    EXPECT_EQ(logOf(3), "Battery low\r\n");
    EXPECT_EQ(logOf(4), "Fire zone 4\r\nFire zone 4 reset\r\n");
    EXPECT_EQ(logOf(5), "Temp 21\xB0" "C \x01\x02 \xFF\r\n");
    EXPECT_EQ(logOf(6), "Gas\r\n");
    EXPECT_FALSE(logExists(0));

    EXPECT_EQ(shell.colour(0), C::Yellow);
    EXPECT_EQ(shell.colour(1), C::Yellow);  // nothing pending any more after its line
    ASSERT_GE(shell.colours[1].size(), 2u);
    EXPECT_EQ(shell.colours[1][1], C::Green);
    // NAK; the alarm-on reply (green, then blue from the group); the alarm-off group.
    ASSERT_GE(shell.colours[4].size(), 4u);
    EXPECT_EQ(std::vector<C>(shell.colours[4].begin(), shell.colours[4].begin() + 4),
              (std::vector<C>{C::Yellow, C::Green, C::Blue, C::Green}));
    EXPECT_EQ(station().state.unitAlarm[4], 0);
    EXPECT_EQ(station().state.unitAlarm[6], 1);
    EXPECT_EQ(shell.colour(6), C::Blue);  // nothing to report is no all-clear: blue while the alarm stays on
    EXPECT_TRUE(std::find(shell.colours[6].begin(), shell.colours[6].end(), C::Blue) !=
                shell.colours[6].end());
}

// Faults on the line: the station drops what it cannot use and goes on; no
// byte of a well-formed reply after the fault is lost.
TEST_F(StationOverPty, InjectedFaultsCrashNothingAndLaterFramesAreHandled) {
    constexpr int kBabble = 20000;
    static_assert(3 * kBabble < static_cast<int>(kMaxPendingText) &&
                  4 * kBabble > static_cast<int>(kMaxPendingText));
    startSimulator({
        "00 nak",
        "01 garbage \"zz\\x03\\x15\\x02junk\\r\\n\"",
        "02 no-stx \"XWrong\\r\\n\"",
        "03 cut \"Partial\"",
        "04 nak",
        "05 bad-address \"5xWrong\\r\\n\"",
        "06 babble 20000", "06 babble 20000", "06 babble 20000", "06 babble 20000",
        "01-06 line \"after the fault\"",
        "07 line \"still here\"",
    });
    startStation(false);
    ASSERT_TRUE(waitFor([&] { return logOf(6).size() > 4 * kBabble && logOf(4).size() > 0; }, 40s));
    const auto seen = polledAddresses().size();
    ASSERT_TRUE(waitFor([&] { return polledAddresses().size() >= seen + 33; }));

    EXPECT_EQ(logOf(1), "after the fault\r\n");
    EXPECT_EQ(logOf(2), "after the fault\r\n");
    // The cut frame has no ETX: the quiet line before the next poll ends it,
    // its text goes nowhere, and unit 4's NAK that follows is unit 4's.
    EXPECT_EQ(logOf(3), "after the fault\r\n");
    EXPECT_EQ(logOf(4), "after the fault\r\n");
    ASSERT_FALSE(shell.colours[4].empty());
    EXPECT_EQ(shell.colours[4].front(), C::Yellow);
    EXPECT_EQ(logOf(5), "after the fault\r\n");
    std::string babble;
    for (int i = 0; i < 4 * kBabble; ++i) babble += "blah "[i % 5];
    EXPECT_EQ(logOf(6), babble + "\r\nafter the fault\r\n");
    EXPECT_EQ(logOf(7), "still here\r\n");
    EXPECT_FALSE(logExists(0));
    EXPECT_TRUE(inCycleOrder(polledAddresses(), 32));
}

TEST_F(StationOverPty, UnitThatStopsAnsweringKeepsItsStatus) {
    startSimulator({"00-03 nak", "01 line \"Last words\"", "01 stop", "02 alarm-on \"Intruder\"",
                    "02 stop"});
    // Five cycles on a loaded machine outlast the default silence of three;
    // what is looked at here is the colours they left before they are listed.
    const auto store = openSettingsStore();
    store->setValue(QStringLiteral("Supervision/SilentAfterSeconds"), 600);
    store->sync();
    startStation(false);
    // Read at the start; the tests after this one have the default again.
    store->remove(QStringLiteral("Supervision"));
    store->sync();
    ASSERT_TRUE(waitFor([&] {
        const auto polls = polledAddresses();
        return std::count(polls.begin(), polls.end(), 2) >= 5;
    }));
    EXPECT_EQ(shell.colours[0], (std::vector<C>{C::Yellow, C::Yellow, C::Yellow, C::Yellow, C::Yellow}))
        << "unit 0 answers every poll";
    EXPECT_EQ(shell.colours[1], (std::vector<C>{C::Yellow, C::Green}));
    EXPECT_EQ(shell.colours[2], (std::vector<C>{C::Yellow, C::Green, C::Blue}));
    EXPECT_EQ(station().state.unitAlarm[2], 1);
    EXPECT_EQ(logOf(1), "Last words\r\n");
}

TEST_F(StationOverPty, LostDeviceShowsNotConnectAndPollingResumesWhereItStopped) {
    startSimulator({"00-31 nak"}, {"--unplug-for", "1500"});
    startStation(false);
    ASSERT_TRUE(waitFor([&] { return polledAddresses().size() >= 40; }));

    simulator.write("");  // keep the process object's pipes serviced
    ASSERT_EQ(::kill(static_cast<pid_t>(simulator.processId()), SIGUSR1), 0);
    ASSERT_TRUE(waitFor([&] { return shell.panelText() == kNotConnectText; }, 10s));
    EXPECT_FALSE(station().port.isOpen());
    ASSERT_TRUE(waitFor([&] { return traceLineOf("== plugged in") >= 0; }, 10s));
    ASSERT_TRUE(waitFor([&] { return shell.panelText() == kPanelOpen; }, 10s));
    const int replugged = traceLineOf("== plugged in");
    ASSERT_TRUE(waitFor([&] { return polledAddressesAfterTraceLine(replugged).size() >= 40; }));

    const auto before = polledAddressesAfterTraceLine(-1);
    const int unplugged = traceLineOf("== unplugged");
    const auto beforeLoss = std::vector<int>(before.begin(),
                                             before.begin() + static_cast<long>(
                                                 polledAddresses().size() -
                                                 polledAddressesAfterTraceLine(unplugged).size()));
    const auto after = polledAddressesAfterTraceLine(replugged);
    ASSERT_FALSE(beforeLoss.empty());
    const int stoppedAt = beforeLoss.back();
    // The poll cut off by the loss goes out again, or the next one is due.
    EXPECT_TRUE(after.front() == stoppedAt || after.front() == (stoppedAt + 1) % 32)
        << "stopped at " << stoppedAt << ", resumed at " << after.front();
    EXPECT_TRUE(inCycleOrder(after, 32));
    EXPECT_EQ(shell.colour(after.back()), C::Yellow);
}

// The simulator's unplug arriving in the same pass as the station's polls:
// held up (SIGSTOP) while polls pile up in the line and the unplug is sent,
// the simulator finds both waiting when it goes on. It must unplug, plug in
// again and answer, however often that happens.
TEST_F(StationOverPty, UnpluggedWhileThePollsWaitTheSimulatorComesBackEveryTime) {
    startSimulator({"00-31 nak"}, {"--unplug-for", "100"});
    startStation(false);
    ASSERT_TRUE(waitFor([&] { return polledAddresses().size() >= 10; }));
    const auto pid = static_cast<pid_t>(simulator.processId());
    const auto traceCount = [&](const char* text) {
        return std::count_if(trace.begin(), trace.end(),
                             [text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    constexpr int kRounds = 6;
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        // Two polls go out while it is stopped: at least one waits in the line.
        const std::string address = station().state.pollAddress;
        std::string seen = address;
        int changes = 0;
        ASSERT_TRUE(waitFor([&] {
            if (station().state.pollAddress != seen) seen = station().state.pollAddress, ++changes;
            return changes >= 2;
        })) << "round " << round;
        ASSERT_EQ(::kill(pid, SIGUSR1), 0);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        ASSERT_TRUE(waitFor([&] { return traceCount("== plugged in") == round; }, 15s))
            << "round " << round << ", simulator " << (simulator.state() == QProcess::Running ? "running" : "ended")
            << ": " << simulator.readAllStandardError().toStdString();
        int plugged = 0;
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (trace[i].find("== plugged in") != std::string::npos) plugged = static_cast<int>(i);
        ASSERT_TRUE(waitFor([&] { return polledAddressesAfterTraceLine(plugged).size() >= 3; }, 15s))
            << "round " << round;
    }
    EXPECT_EQ(simulator.state(), QProcess::Running);
    EXPECT_EQ(traceCount("== unplugged"), kRounds);
}

// While polling, a frame's characters may be waited for without returning to
// the event loop; a key frame's may not: the operator's next key has to reach
// the core while the frame before it is still going out, and cut it.
TEST_F(StationOverPty, InExclusiveModeAKeyCutsTheKeyFrameStillGoingOut) {
    startSimulator({"05 nak"});
    startStation(/*range64=*/false);
    ASSERT_TRUE(waitFor([&] { return !polledAddresses().empty(); }));
    enterExclusiveMode(station());
    // Let a poll frame under way drain: the next tick then finds the mode,
    // or, when the frame ended in it, nothing arms the poll timer again.
    ASSERT_TRUE(waitFor([&] {
        const SessionState& s = station().state;
        return s.pollTickBusy || (s.transmitter.txQueue.empty() && !qtStation->serialPort().sending() &&
                                  !station().pollTimer.isEnabled());
    }));

    const std::string first = buildKeyFrame("05", RemoteKey::Programming);
    const std::string second = buildKeyFrame("05", RemoteKey::Up);
    // Looks at the frame from the event loop, as a key press would, and
    // presses the next key once three characters have been written: the
    // event loop must get a turn after every one of them.
    std::vector<std::size_t> seen;
    QTimer key;
    QObject::connect(&key, &QTimer::timeout, [&] {
        const std::size_t left = station().state.transmitter.txQueue.size();
        if (seen.empty() || seen.back() != left) seen.push_back(left);
        if (left + 3 == first.size()) startTransmission(station(), second);
    });
    key.start(0);
    startTransmission(station(), first);
    const bool secondSent = waitFor([&] { return traceLineOf("key Up") >= 0; }, 5s);
    EXPECT_TRUE(secondSent) << "characters left of the first frame when the event loop ran: "
                            << ::testing::PrintToString(seen);
    EXPECT_EQ(traceLineOf("key Programming"), -1);
}

}  // namespace
}  // namespace corvanta::e2e
