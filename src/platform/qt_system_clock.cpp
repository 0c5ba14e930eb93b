#include "platform/qt_system_clock.h"

#include <QDateTime>
#include <chrono>

namespace corvanta {

LocalDateTime QtSystemClock::now() const {
    const auto monotonic = monotonicNow();
    if (monotonic < validUntil_) return cached_;
    const QDateTime current = QDateTime::currentDateTime();
    const QDate date = current.date();
    const QTime time = current.time();
    cached_ = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
               current.offsetFromUtc() / 60};
    // The answer holds until the wall clock's second ends. A wall clock set
    // back or forward shows within that second.
    validUntil_ = monotonic + std::chrono::milliseconds(1000 - time.msec());
    return cached_;
}

std::chrono::steady_clock::time_point QtSystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

}  // namespace corvanta
