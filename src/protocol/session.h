#pragma once
#include "protocol/station.h"

namespace corvanta {

// Start-up values of the session, run once when the main window loads.
void initialiseSession(Station& station);
// Start-up steps of the main window's load that touch the per-unit tables.
void clearUnitTables(Station& station);

// The Remote Keyboard or the clock dialog takes the line; polling stops at the
// next tick.
void enterExclusiveMode(Station& station);

// Back to polling from address 00, in two halves, between which the two
// sessions that own the line add steps of their own: returnToPollMode()
// resets the terminal parser and the reply receiver (a reply still arriving
// is kept to finish), and resumePolling() shows the main window and re-arms
// the poll timer.
void returnToPollMode(Station& station);
void resumePolling(Station& station);

}  // namespace corvanta
