#pragma once
#include "protocol/station.h"

namespace corvanta {

// Ends a Remote Keyboard session (after its Reset frame is out, or when its
// window closes) and returns the line to polling from address 00.
void endRemoteSession(Station& station);

}  // namespace corvanta
