#include "platform/qt_system_clock.h"

#include <QDateTime>

namespace corvanta {

LocalDateTime QtSystemClock::now() const {
    const QDateTime current = QDateTime::currentDateTime();
    const QDate date = current.date();
    const QTime time = current.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

std::chrono::steady_clock::time_point QtSystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

}  // namespace corvanta
