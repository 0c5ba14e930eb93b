#include "remote/remote_session.h"

#include "protocol/session.h"

namespace corvanta {

void endRemoteSession(Station& station) {
    // The remote screen and its window join these steps when the Remote
    // Keyboard window exists; the return to polling is the shared core.
    leaveExclusiveMode(station);
}

}  // namespace corvanta
