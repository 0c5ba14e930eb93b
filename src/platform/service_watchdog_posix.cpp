#include "platform/service_watchdog.h"

#ifdef CORVANTA_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>

#include <cstdint>
#endif

namespace corvanta {

ServiceWatchdog::ServiceWatchdog() {
#ifdef CORVANTA_HAVE_SYSTEMD
    // WATCHDOG_USEC (and WATCHDOG_PID, when the manager names this process)
    // are kept in the environment: a program the station starts inherits
    // nothing of use from them, and it starts none.
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0) interval_ = std::chrono::microseconds(usec);
#endif
}

void ServiceWatchdog::feed() {
#ifdef CORVANTA_HAVE_SYSTEMD
    if (enabled()) sd_notify(0, "WATCHDOG=1");
#endif
}

}  // namespace corvanta
