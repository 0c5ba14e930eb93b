#pragma once
#include "protocol/station.h"

namespace corvanta {

// Start-up values of the session, run once when the main window loads.
void initialiseSession(Station& station);
// Start-up steps of the main window's load that touch the per-unit tables.
void clearUnitTables(Station& station);

// The Remote Keyboard or the clock dialog takes the line; polling stops at the
// next tick. The way back is monitor/poll_mode.h.
void enterExclusiveMode(Station& station);

}  // namespace corvanta
