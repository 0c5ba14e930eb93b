#include "platform/qt_timer.h"

namespace corvanta {

QtTimer::QtTimer(int intervalMs, bool enabled, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs) {
    connect(&timer_, &MicroTimer::timeout, this, [this] {
        // Re-armed after the handler, only if it left the timer enabled: the
        // poll tick disables its timer, and arming it first only to disarm it
        // a moment later would cost two system calls per tick for nothing.
        emit timeout();
        if (enabled_ && !timer_.isActive()) arm();
    });
    setEnabled(enabled);
}

void QtTimer::arm() { timer_.start(std::chrono::milliseconds(intervalMs_ > 0 ? intervalMs_ : 1)); }

void QtTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) {
        arm();
    } else {
        timer_.stop();
    }
}

}  // namespace corvanta
