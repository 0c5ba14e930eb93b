#pragma once
// A QTimer behind the core's Timer: a repeating timer with an interval in
// milliseconds and an enabled flag.
#include <QObject>
#include <QTimer>

#include "protocol/station.h"

namespace corvanta {

class QtTimer : public QObject, public Timer {
    Q_OBJECT
public:
    QtTimer(int intervalMs, bool enabled, QObject* parent = nullptr);

    // Changing the interval of a running timer restarts its count; setting
    // the same interval again does not.
    void setInterval(int milliseconds) override;
    // Enabling a timer that already runs leaves its count alone. The
    // watchdog re-arms the poll timer every second; restarting the count
    // there would stretch the 45 ms pause it falls into.
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return timer_.isActive(); }

signals:
    void timeout();

private:
    QTimer timer_;
};

}  // namespace corvanta
