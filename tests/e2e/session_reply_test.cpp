// The reply to the last poll before a Remote Keyboard or Time / Date session,
// with the session taken as that poll's frame has left the line: the real
// port layer, the simulator answering at once or a few character times late.
#include <functional>

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "event_wait.h"
#include "platform/qt_serial_port.h"
#include "remote/remote_session.h"
#include "station_fixture.h"

namespace corvanta::e2e {
namespace {

using namespace std::chrono_literals;

struct SessionCase {
    const char* name;
    // Takes the line, as the menu's command does.
    std::function<void(Station&)> open;
    // The session's own command to unit 04, and whether its answer arrived.
    std::function<void(Station&)> command;
    std::function<bool(const SessionState&)> answered;
};

std::string screenRow(const SessionState& s, int row) {
    std::string text;
    for (int col = 0; col < RemoteScreen::kColumns; ++col) {
        if (s.remoteScreen.cell(row, col).filled) text += s.remoteScreen.cell(row, col).text;
    }
    return text;
}

const SessionCase kSessions[] = {
    {"RemoteKeyboard", [](Station& s) { openRemoteKeyboard(s); },
     [](Station& s) {
         selectRemoteAddress(s, 4);
         pressRemoteKey(s, KeyProgramming);
     },
     [](const SessionState& s) { return screenRow(s, 1).find("UNIT 04") != std::string::npos; }},
    {"TimeDate", [](Station& s) { openClockDialog(s); },
     [](Station& s) {
         selectClockPicker(s, ComboID, 4);
         sendReadClock(s);
     },
     [](const SessionState& s) { return s.clock.showsUnitClock; }},
};

// A session, and how late (ms) unit 04 answers: at once, or about four character times.
class SessionAfterPoll : public StationOverPty,
                         public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SessionAfterPoll, TheReplyToThePollBeforeItLandsInTheLog) {
    const SessionCase& session = kSessions[std::get<0>(GetParam())];
    const std::string lines = "Door open\r\nDoor closed\r\nZone 3 armed\r\n";
    startSimulator({"04 late " + std::to_string(std::get<1>(GetParam())) +
                        " \"Door open\\r\\nDoor closed\\r\\nZone 3 armed\\r\\n\"",
                    "00-03 nak"});
    startStation(/*range64=*/false);
    // The operator's command comes as the poll frame to 04 has drained,
    // before a byte of the reply was read.
    bool opened = false;
    QObject::connect(&qtStation->serialPort(), &QtSerialPort::commEvent, [&](int event) {
        const SessionState& s = station().state;
        if (opened || event != CommSendComplete || !s.transmitter.txQueue.empty() || s.pollCounter != 5) return;
        opened = true;
        session.open(station());
    });
    ASSERT_TRUE(waitFor([&] { return opened; }));
    ASSERT_TRUE(waitFor([&] { return traceLineOf("04 reply") >= 0; }));
    EXPECT_TRUE(waitFor([&] { return logOf(4) == lines; }, 3s)) << logOf(4);
    session.command(station());
    EXPECT_TRUE(waitFor([&] { return session.answered(station().state); }, 5s));
    EXPECT_EQ(station().state.receiver.rxState, RxState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionAfterPoll,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 2)),
                         [](const auto& info) {
                             return std::string(kSessions[std::get<0>(info.param)].name) + "Late" +
                                    std::to_string(std::get<1>(info.param)) + "ms";
                         });

}  // namespace
}  // namespace corvanta::e2e
