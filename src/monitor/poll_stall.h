#pragma once
// Noticing that polls stopped going out while they ought to, from outside
// the line's thread: the line's own ticks and silences are counted in its
// own waits, so a stall of those waits would leave it calm (no unit silent,
// no line silent) while nothing is polled at all.
#include <chrono>
#include <cstdint>

#include "protocol/station.h"

namespace corvanta {

// One full poll cycle of the range: each unit's 45 ms pause, its six
// characters at 19200 baud and the two settle waits.
std::chrono::milliseconds pollCycle(bool range64);

// How long polling may be due with no poll going out before it counts as
// stalled: three full cycles of the range, and never under 5 s, rounded up
// to whole seconds (5 s for 00-31, 10 s for 00-63). One poll goes out every
// 50 ms or so; a loaded machine or a slow adapter delays one by a few, a
// unit that never answers costs only its reply window. Three cycles also
// lets the supervision's own 1 s ticks and a held pause come round.
std::chrono::seconds pollStallBound(bool range64);

// The line's thread's part: polling due as the station stands now. Called on
// every change of polling and at the watchdog's second.
void publishPollingDue(Station& station);

enum class PollFlow {
    NotDue,   // the port closed or lost, or a window holds the line
    Flowing,  // polls go out (or polling became due less than the bound ago)
    Stalled,  // due, and no poll out for the bound
};

// The watchdog's part: a look at the published facts now and then (about
// once a second), on a clock of its own.
class PollStallWatch {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    PollFlow look(TimePoint now, bool due, std::uint64_t pollsOut, bool range64);
    // Since when no poll has gone out while due (meaningful while Stalled).
    TimePoint lastProgress() const { return lastProgress_; }
    PollFlow flow() const { return flow_; }

private:
    PollFlow flow_ = PollFlow::NotDue;
    std::uint64_t pollsSeen_ = 0;
    TimePoint lastProgress_{};
};

}  // namespace corvanta
