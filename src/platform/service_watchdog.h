#pragma once
// The service manager's watchdog (systemd's WatchdogSec=), fed by the poll
// watchdog while polls go out, so that the manager restarts a station whose
// line has stalled rather than one whose threads merely still run. Outside
// such a service (a windowed station, Windows, a station started by hand)
// there is none, and feeding does nothing.
#include <chrono>

namespace corvanta {

class ServiceWatchdog {
public:
    // Reads what the service manager set in the environment.
    ServiceWatchdog();

    // The manager expects to be fed, within interval().
    bool enabled() const { return interval_.count() > 0; }
    std::chrono::microseconds interval() const { return interval_; }
    void feed();

private:
    std::chrono::microseconds interval_{0};
};

}  // namespace corvanta
