#pragma once
#include "protocol/station.h"

namespace corvanta {

// Handles one character of a unit's unframed output in exclusive mode.
void parseTerminalChar(Station& station);

}  // namespace corvanta
