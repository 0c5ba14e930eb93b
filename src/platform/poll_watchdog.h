#pragma once
// The poll watchdog: on the thread that builds the line engine (the windows'
// or the headless station's main thread), once a second on its own timer
// and the monotonic clock, it reads what the line's thread publishes
// (PollLiveness) and never shares that thread's waits. When polling is due
// and no poll has gone out for pollStallBound() it has the supervision raise
// "Polling stalled" (POLLING-STALLED in the journal, the alarm panel red,
// the row on the site bus), and returns the row once polls go out again.
// Under a service manager's watchdog it feeds that watchdog at every look
// while polls are not stalled, and stops at a stall, so that the manager
// restarts the station.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "monitor/poll_stall.h"
#include "platform/service_watchdog.h"
#include "protocol/poll_liveness.h"
#include "station/engine_commands.h"

namespace corvanta {

class PollWatchdog final : public QObject {
    Q_OBJECT
public:
    // post runs work on the line's thread after what was posted before it.
    PollWatchdog(const PollLiveness& liveness, std::function<void(EngineWork)> post, QObject* parent = nullptr);
    ~PollWatchdog() override;

    // One look, as the timer takes them.
    void look();

private:
    void tell(bool stalled, const std::string& text);

    const PollLiveness& liveness_;
    std::function<void(EngineWork)> post_;
    QTimer timer_;
    PollStallWatch watch_;
    ServiceWatchdog service_;
    bool raised_ = false;  // the row raised and not yet returned
};

}  // namespace corvanta
