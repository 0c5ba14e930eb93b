#pragma once
#include "protocol/station.h"

namespace corvanta {

// Start-up values of the session, run once when the main window loads.
void initialiseSession(Station& station);
// Start-up steps of the main window's load that touch the per-unit tables.
void clearUnitTables(Station& station);

// The Remote Keyboard or the clock dialog takes the line; polling stops at the next tick.
void enterExclusiveMode(Station& station);
// Back to polling from address 00; shows the main window and re-arms the poll timer.
// The two windows that own the line add steps of their own between its halves:
// returnToPollMode() resets the shared receive and terminal state, and
// resumePolling() shows the main window and re-arms the poll timer.
void leaveExclusiveMode(Station& station);
void returnToPollMode(Station& station);
void resumePolling(Station& station);

}  // namespace corvanta
