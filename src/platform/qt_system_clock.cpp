#include "platform/qt_system_clock.h"

#include <QDateTime>
#include <chrono>

namespace corvanta {

namespace {

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

LocalDateTime QtSystemClock::now() const {
    const qint64 monotonic = monotonicMs();
    if (validUntilMs_ >= 0 && monotonic < validUntilMs_) return cached_;
    const QDateTime current = QDateTime::currentDateTime();
    const QDate date = current.date();
    const QTime time = current.time();
    cached_ = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    // The answer holds until the wall clock's second ends. A wall clock set
    // back or forward shows within that second.
    validUntilMs_ = monotonic + (1000 - time.msec());
    return cached_;
}

std::chrono::steady_clock::time_point QtSystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

}  // namespace corvanta
