#include "monitor/poll_stall.h"

#include <algorithm>
#include <cmath>

namespace corvanta {

namespace {

// One poll: the 45 ms pause, six characters at 19200,n,8,1, the two settle waits.
constexpr double kOnePollMs = kPollIntervalMs + 6 * 10 * 1000.0 / 19200 + 0.7;
constexpr auto kLeastStallBound = std::chrono::seconds(5);

}  // namespace

std::chrono::milliseconds pollCycle(bool range64) {
    const int units = range64 ? kUnitCount : kUnitCount / 2;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(units * kOnePollMs)));
}

std::chrono::seconds pollStallBound(bool range64) {
    const auto three = std::chrono::ceil<std::chrono::seconds>(3 * pollCycle(range64));
    return std::max<std::chrono::seconds>(three, kLeastStallBound);
}

void publishPollingDue(Station& station) {
    const auto& s = station.state;
    auto& live = station.liveness;
    live.range64.store(s.range64, std::memory_order_relaxed);
    live.due.store(station.port.isOpen() && !s.exclusiveMode && !s.portLost, std::memory_order_relaxed);
}

PollFlow PollStallWatch::look(TimePoint now, bool due, std::uint64_t pollsOut, bool range64) {
    const bool moved = pollsOut != pollsSeen_;
    pollsSeen_ = pollsOut;
    if (!due) {
        flow_ = PollFlow::NotDue;
        return flow_;
    }
    // Polling that just became due counts from now, not from its last poll
    // before a pause or a closed port.
    if (moved || flow_ == PollFlow::NotDue) {
        lastProgress_ = now;
        flow_ = PollFlow::Flowing;
    } else if (now - lastProgress_ >= pollStallBound(range64)) {
        flow_ = PollFlow::Stalled;
    }
    return flow_;
}

}  // namespace corvanta
