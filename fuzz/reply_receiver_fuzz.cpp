// Feeds arbitrary bytes to the comm event dispatch, one receive event per
// byte, and checks the receiver's bounds after every one. The first byte
// chooses where (if anywhere) the session switches mode within the stream.
#include <cstdint>
#include <string>

#include "test_station.h"
#include "station/dispatch.h"
#include "monitor/unit_log.h"
#include "remote/remote_session.h"
#include "protocol/session.h"

namespace {

using namespace corvanta;
using namespace corvanta::testing;

struct Rig : TestStation {
    RecordingUnitWindow window;

    void reset() {
        station.state = SessionState{};
        startPolling();
        lineLog.clear();
        shell = RecordingShell{};
        window.lines.clear();
        openUnitWindow(5, window);
    }
};

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size == 0) return 0;
    rig.reset();
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t switchAt = data[0] < 0x80 ? stream.size() : (data[0] & 0x7f) * stream.size() / 0x80;
    for (std::size_t at = 0; at < stream.size(); ++at) {
        if (at == switchAt) {
            auto& s = rig.station.state;
            s.exclusiveMode ? endRemoteSession(rig.station) : enterExclusiveMode(rig.station);
        }
        rig.port.feed(stream.substr(at, 1));
        onCommEvent(rig.station, CommReceive);
        const auto& s = rig.station.state;
        check(rig.port.waiting() == 0);
        check(s.receiver.rxText.size() <= kMaxFrameText);
        check(s.receiver.rxAddressText.size() <= 3);
        check(s.receiver.rxState >= RxState::Idle && s.receiver.rxState <= RxState::Discard);
    }
    for (const auto& pending : rig.station.state.unitPending) check(pending.size() <= kMaxPendingText);
    return 0;
}
