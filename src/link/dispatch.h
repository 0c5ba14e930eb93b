#pragma once
#include "protocol/station.h"

namespace corvanta {

// The port's one event: send-complete to the pacer, a received character to
// the receiver of the current mode; anything else is ignored.
void onCommEvent(Station& station, int commEvent);

}  // namespace corvanta
