#include "platform/qt_timer.h"

namespace corvanta {

QtTimer::QtTimer(EngineWait& wait, EngineWait::Slot slot, int intervalMs, bool enabled, QObject* parent)
    : QObject(parent), wait_(wait), slot_(slot), intervalMs_(intervalMs) {
    wait_.setHandler(slot_, [this] {
        // Re-armed after the handler, only if it left the timer enabled: the
        // poll tick disables its timer, and arming it first only to disarm it
        // a moment later would be work for nothing.
        emit timeout();
        if (enabled_ && !isActive()) arm();
    });
    setEnabled(enabled);
}

void QtTimer::arm() {
    wait_.setDeadline(slot_, std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(intervalMs_ > 0 ? intervalMs_ : 1));
}

void QtTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) {
        arm();
    } else {
        wait_.clearDeadline(slot_);
    }
}

}  // namespace corvanta
