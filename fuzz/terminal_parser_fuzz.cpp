// Feeds arbitrary bytes to the terminal side of exclusive mode, one receive
// event per byte, with the Remote Keyboard open and, when the first byte is
// odd, the clock dialog too. After every byte: the sequence stays within its
// bound, no cell outside the grid is touched, and every clock picker holds a
// selection it has, or none.
#include <cstdint>
#include <string>

#include "clock/clock_dialog.h"
#include "fakes.h"
#include "protocol/session.h"
#include "remote/remote_session.h"
#include "remote/terminal_parser.h"
#include "station/dispatch.h"

namespace {

using namespace corvanta;
using namespace corvanta::testing;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

class CheckingShell final : public WindowlessShell {
public:
    void setUnitIndicator(int, IndicatorColour) override { check(false); }  // no poll reply here
    void setConnectionPanel(const std::string&) override {}
    void setLogProblem(const std::string&) override { check(false); }  // nothing is logged here
    void showMessage(const std::string&, const std::string&) override {}
    void showMain() override {}
    void remoteCellChanged(int row, int col) override {
        check(row == 0 || (row >= 1 && row <= RemoteScreen::kRows && col >= 0 && col < RemoteScreen::kColumns));
    }
};

struct Rig {
    LineLog lineLog;
    FakePort port{lineLog};
    FakeTimer pollTimer, watchdog;
    RecordingSettleWait settleWait{lineLog};
    FakeClock clock;
    CheckingShell shell;
    RecordingBeeper beeper;
    // No log file is ever written from exclusive mode: a folder that cannot exist.
    Station station{port, pollTimer, watchdog, settleWait, clock, shell, beeper, "/nonexistent/corvanta-fuzz"};
};

void checkInvariants(const SessionState& s) {
    check(s.terminal.termSeq.size() <= kMaxTermSeq);
    check(s.terminal.termState >= TermState::Idle && s.terminal.termState <= TermState::ClockCapture);
    check(s.terminal.timeFieldIndex >= 0 && s.terminal.timeFieldIndex <= 5);
    check(s.receiver.rxState == RxState::Idle);
    for (int p = 0; p < kClockPickerCount; ++p) {
        const int selected = s.clock.selection[static_cast<std::size_t>(p)];
        check(selected >= -1 && selected < clockPickerSize(static_cast<ClockPicker>(p)));
    }
    check(s.clock.visibleDayPicker >= -1 && s.clock.visibleDayPicker <= Day31);
    for (const auto& field : s.clockFields) check(field.empty() || field.size() == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size == 0) return 0;
    rig.station.state = SessionState{};
    initialiseSession(rig.station);
    rig.port.setOpen(true);
    openRemoteKeyboard(rig.station);
    if (data[0] & 1) openClockDialog(rig.station);
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (char c : stream) {
        rig.port.feed(std::string_view(&c, 1));
        onCommEvent(rig.station, CommReceive);
        check(rig.port.waiting() == 0);
        checkInvariants(rig.station.state);
    }
    for (const auto& pending : rig.station.state.unitPending) check(pending.empty());
    return 0;
}
