#pragma once
// Back from exclusive mode to polling.
#include "protocol/station.h"

namespace corvanta {

// Back to polling from address 00, in two halves, between which the two
// sessions that own the line add steps of their own: returnToPollMode()
// resets the terminal parser and the reply receiver (a reply still arriving
// is kept to finish), and resumePolling() shows the main window and re-arms
// the poll timer.
void returnToPollMode(Station& station);
void resumePolling(Station& station);

}  // namespace corvanta
