#include "platform/service_watchdog.h"

namespace corvanta {

// A Windows station runs in a window or a console of its own: no service
// manager watches it.
ServiceWatchdog::ServiceWatchdog() = default;

void ServiceWatchdog::feed() {}

}  // namespace corvanta
