#include "platform/qt_timer.h"

namespace corvanta {

QtTimer::QtTimer(int intervalMs, bool enabled, QObject* parent) : QObject(parent) {
    // The 45 ms pause is part of the poll cadence; a coarse timer may fire
    // up to 5 % late.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &QtTimer::timeout);
    if (enabled) timer_.start();
}

void QtTimer::setInterval(int milliseconds) {
    if (milliseconds == timer_.interval()) return;
    timer_.setInterval(milliseconds);
}

void QtTimer::setEnabled(bool enabled) {
    if (!enabled) {
        timer_.stop();
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

}  // namespace corvanta
