#pragma once
#include "protocol/station.h"

namespace corvanta {

// Start-up values of the session, run once when the main window loads.
void initialiseSession(Station& station);
// Start-up steps of the main window's load that touch the per-unit tables.
void clearUnitTables(Station& station);

// The Remote Keyboard or the clock dialog takes the line; polling stops at the next tick.
void enterExclusiveMode(Station& station);
// Leaving exclusive mode is the monitor's (monitor/poll_mode.h): it hands the
// remote unit's whole lines to its log before polling resumes.

}  // namespace corvanta
