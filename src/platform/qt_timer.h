#pragma once
// The core's Timer on the platform: a repeating timer with an interval in
// milliseconds and an enabled flag. It keeps no timer of its own: its next
// tick is a deadline in a slot of the engine's one wait, which counts in
// microseconds. A QTimer, even a precise one, waits in whole milliseconds
// of the event loop's poll and fires up to a millisecond late, and the 45 ms
// poll pause is part of the cycle period the station is judged by.
#include <QObject>

#include "platform/engine_wait.h"
#include "protocol/station.h"

namespace corvanta {

class QtTimer : public QObject, public Timer {
    Q_OBJECT
public:
    QtTimer(EngineWait& wait, EngineWait::Slot slot, int intervalMs, bool enabled,
            QObject* parent = nullptr);

    // Takes effect at the next arming; a running count is left alone.
    void setInterval(int milliseconds) override { intervalMs_ = milliseconds; }
    // Enabling a timer that already runs leaves its count alone. The
    // watchdog re-arms the poll timer every second; restarting the count
    // there would stretch the 45 ms pause it falls into.
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    // The tick is counting.
    bool isActive() const { return wait_.deadline(slot_).has_value(); }

signals:
    void timeout();

private:
    void arm();

    EngineWait& wait_;
    EngineWait::Slot slot_;
    int intervalMs_;
    bool enabled_ = false;
};

}  // namespace corvanta
