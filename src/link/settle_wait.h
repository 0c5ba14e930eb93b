#pragma once
// The real settle wait of the transmit pacer. The units' line drivers need a
// fixed turnaround margin around each frame; the wait is measured on the
// monotonic clock so that it means the same time on every machine.
#include <chrono>

#include "protocol/station.h"

namespace corvanta {

// One settle count: 500 counts = 0.1 ms before a frame, 3000 = 0.6 ms after it.
inline constexpr std::chrono::nanoseconds kSettleCountDuration{200};

// The real time a settle of count units asks for; zero for count <= 0.
constexpr std::chrono::nanoseconds settleDuration(int count) {
    return count > 0 ? count * kSettleCountDuration : std::chrono::nanoseconds::zero();
}

// Sleeps until a deadline on steady_clock, so the thread yields the CPU
// instead of spinning. It never returns before the deadline; it may return
// later by the scheduler's wake-up granularity: on Linux the default timer
// slack of 50 us plus the wake-up latency, typically 60-80 us in all and a
// few hundred on a loaded machine (measured figures in docs/benchmarks.md).
class SteadySettleWait final : public SettleWait {
public:
    void settle(int count) override;
};

}  // namespace corvanta
