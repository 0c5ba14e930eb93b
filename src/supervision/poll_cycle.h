#pragma once
// How long one poll cycle over the range takes, and what follows from it for
// the silence allowed before a unit or the line is listed as silent. Shared
// by the supervision and the settings reader, which refuses a silence the
// polling cannot keep.
namespace corvanta {

// One poll: the 45 ms pause, six characters at 19200,n,8,1 and the two settle
// waits (0.1 ms and 0.6 ms). Nothing waits for an answer, so a unit that does
// not answer costs no more than one that does: this is the cycle's length
// whatever the units do.
inline constexpr double kPollMs = 45.0 + 6 * 10 * 1000.0 / 19200 + 0.7;

// A cycle runs late by the scheduler's wake-ups: 1.14 times the ideal at
// worst on a loaded Linux machine (docs/benchmarks.md). A silence shorter
// than a cycle and this margin lists units that are answering.
inline constexpr double kPollCycleMargin = 1.25;

constexpr double pollCycleMs(bool range64) { return (range64 ? 64 : 32) * kPollMs; }

// Whole seconds, rounded up.
constexpr int secondsCovering(double ms) {
    const int whole = static_cast<int>(ms / 1000);
    return whole * 1000.0 < ms ? whole + 1 : whole;
}

// The shortest silence a station accepts: one cycle with the margin (2 s for
// 00-31, 4 s for 00-63).
constexpr int minimumSilentAfterSeconds(bool range64) {
    return secondsCovering(pollCycleMs(range64) * kPollCycleMargin);
}

// The silence when none is set, and below which a setting is warned of: three
// full cycles (5 s for 00-31, 10 s for 00-63).
constexpr int threeCycleSeconds(bool range64) { return secondsCovering(3 * pollCycleMs(range64)); }

static_assert(minimumSilentAfterSeconds(false) == 2 && minimumSilentAfterSeconds(true) == 4);
static_assert(threeCycleSeconds(false) == 5 && threeCycleSeconds(true) == 10);

}  // namespace corvanta
