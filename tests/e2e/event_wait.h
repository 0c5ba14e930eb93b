#pragma once
// Runs the Qt event loop until a condition holds or a deadline passes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>

namespace corvanta::e2e {

template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    QDeadlineTimer deadline(timeout);
    // Wakes the loop now and then so the condition is checked even when the
    // event that makes it true is not the station's own.
    QTimer nudge;
    nudge.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace corvanta::e2e
