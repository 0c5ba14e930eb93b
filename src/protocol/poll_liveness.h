#pragma once
// What the line's thread publishes of its polling for a watchdog that does
// not share its waits: whatever stalls those waits (a fault of ours, a
// driver that never reports a character sent, a clock that moved) cannot
// stall the one who reads this. Written on the line's thread only, read from
// any; a store or two per poll, never a lock.
#include <atomic>
#include <cstdint>

namespace corvanta {

struct PollLiveness {
    // Poll frames that have left the port since the start.
    std::atomic<std::uint64_t> pollsOut{0};
    // Polls ought to go out: the port open and not lost, no window holding
    // the line. As last published: a thread that stopped publishes nothing
    // new, so a stall while polling was due stays due.
    std::atomic<bool> due{false};
    // The range polled is 00-63 (its cycle twice as long).
    std::atomic<bool> range64{false};
};

}  // namespace corvanta
