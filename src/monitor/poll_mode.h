#pragma once
// Back from exclusive mode to polling.
#include "protocol/station.h"

namespace corvanta {

// Back to polling from address 00; shows the main window and re-arms the poll timer.
// The two windows that own the line add steps of their own between its halves:
// returnToPollMode() resets the terminal state and the shared receive state
// (a reply still arriving is kept to finish), and resumePolling() shows the
// main window and re-arms the poll timer.
void leaveExclusiveMode(Station& station);
void returnToPollMode(Station& station);
void resumePolling(Station& station);

}  // namespace corvanta
