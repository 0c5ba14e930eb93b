#include "platform/qt_timer.h"

namespace corvanta {

QtTimer::QtTimer(int intervalMs, bool enabled, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs) {
    connect(&timer_, &MicroTimer::timeout, this, [this] {
        // Re-armed before the handler runs, as a repeating timer would be;
        // the handler may disable it again (the poll tick does).
        arm();
        emit timeout();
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
