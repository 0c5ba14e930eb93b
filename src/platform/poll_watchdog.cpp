#include "platform/poll_watchdog.h"

#include <string>

namespace corvanta {

namespace {

std::string secondsText(std::chrono::steady_clock::duration span) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}

}  // namespace

PollWatchdog::PollWatchdog(const PollLiveness& liveness, std::function<void(EngineWork)> post, QObject* parent)
    : QObject(parent), liveness_(liveness), post_(std::move(post)) {
    timer_.setInterval(kWatchdogIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PollWatchdog::look);
    timer_.start();
}

PollWatchdog::~PollWatchdog() = default;

void PollWatchdog::look() {
    const auto now = std::chrono::steady_clock::now();
    const auto since = watch_.lastProgress();
    const PollFlow flow = watch_.look(now, liveness_.due.load(std::memory_order_relaxed),
                                      liveness_.pollsOut.load(std::memory_order_relaxed),
                                      liveness_.range64.load(std::memory_order_relaxed));
    // A closed, lost or held port is no stall: its own rows say so, and a
    // restart would not bring the line back.
    if (flow != PollFlow::Stalled) service_.feed();
    if (flow == PollFlow::Stalled && !raised_) {
        std::string text = "no poll has gone out for " + secondsText(now - watch_.lastProgress()) +
                           " while polling is due (the port open, no window holding the line)";
        if (service_.enabled())
            text += "; systemd's watchdog is no longer fed: systemd restarts the station within " +
                    secondsText(service_.interval()) + " unless polls go out again";
        tell(true, text);
    } else if (flow != PollFlow::Stalled && raised_) {
        std::string text = flow == PollFlow::Flowing ? "polls go out again after " + secondsText(now - since)
                                                     : "polling is no longer due (the port closed or lost, or a "
                                                       "window holds the line) after " + secondsText(now - since);
        text += " without one";
        if (service_.enabled()) text += "; systemd's watchdog is fed again";
        tell(false, text);
    }
}

void PollWatchdog::tell(bool stalled, const std::string& text) {
    raised_ = stalled;
    post_([stalled, text](EngineParts& parts) { parts.supervisor.pollingStalled(stalled, text); });
}

}  // namespace corvanta
