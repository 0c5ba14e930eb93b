#pragma once
#include "protocol/station.h"

namespace corvanta {

inline constexpr int kBeepEveryTicks = 3;

// Poll timer tick: one poll frame to pollAddress, then the change-of-date check.
void pollTick(Station& station);
// After a poll frame has drained: the next address of the range, 00 after the top.
void advancePollAddress(Station& station);
// Watchdog tick: writes log lines still waiting, restarts a stalled cycle,
// reopens a lost port, counts the alarm beep.
void watchdogTick(Station& station);

}  // namespace corvanta
