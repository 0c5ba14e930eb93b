#pragma once
// The core's Timer on the platform: a repeating timer with an interval in
// milliseconds and an enabled flag. It runs on the microsecond timer: a
// QTimer, even a precise one, waits in whole milliseconds of the event
// loop's poll and fires up to a millisecond late, and the 45 ms poll pause
// is part of the cycle period the station is judged by.
#include <QObject>

#include "platform/micro_timer.h"
#include "protocol/station.h"

namespace corvanta {

class QtTimer : public QObject, public Timer {
    Q_OBJECT
public:
    QtTimer(int intervalMs, bool enabled, QObject* parent = nullptr);

    // Takes effect at the next arming; a running count is left alone.
    void setInterval(int milliseconds) override { intervalMs_ = milliseconds; }
    // Enabling a timer that already runs leaves its count alone. The
    // watchdog re-arms the poll timer every second; restarting the count
    // there would stretch the 45 ms pause it falls into.
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    // For a caller that waits on the timer itself (its tick comes through
    // the MicroTimer's expire()).
    MicroTimer& microTimer() { return timer_; }

signals:
    void timeout();

private:
    void arm();

    MicroTimer timer_;
    int intervalMs_;
    bool enabled_ = false;
};

}  // namespace corvanta
