#pragma once
// The station on the real platform: the Qt serial port, the two timers, the
// settle wait and the system clock behind the core's interfaces, with the
// port's events and the timers' ticks wired to the core's handlers.
#include <QObject>
#include <memory>
#include <vector>

#include "platform/line_port.h"
#include "protocol/station.h"

namespace corvanta {

class Supervisor;

class QtStation : public QObject {
    Q_OBJECT
public:
    // The windows (shell) and the alarm beeper come from the caller; the log
    // folder and the port devices are read from the settings store.
    QtStation(Shell& shell, Beeper& beeper, QObject* parent = nullptr);
    ~QtStation() override;

    // From now on the thread waits out the pause between two polls on the
    // line and the poll timer itself, until one of these descriptors (or the
    // watchdog) turns readable; for a thread that is the line's alone. Held
    // pauses keep the event loop from running for up to a second.
    void holdPausesUntil(std::vector<int> breakers);

    Station& station();
    // The alarm supervision beside the units' indicators, ticked with the watchdog.
    Supervisor& supervisor();
    // The port adapter, for tests and diagnostics.
    LinePort& serialPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvanta
