/*
 * Each timer tick, look() asks PollStallWatch whether polls flow and feeds the service watchdog
 * unless they are stalled. On a change into or out of a stall, tell() posts the supervision's
 * raise or return to the line's thread and keeps a fresh taken_ flag for that post. If a raise
 * goes untaken for kCommandsTakenWithin, standIn() writes the journal entry and shows a row
 * itself. That row is withdrawn once the post is taken, or when the watchdog is destroyed.
 */
#include "platform/poll_watchdog.h"

namespace corvanta {

namespace {

// Truncates to whole seconds: 2.9 s reads "2 s".
std::string secondsText(std::chrono::steady_clock::duration span) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}

}  // namespace

PollWatchdog::PollWatchdog(const PollLiveness& liveness, std::filesystem::path logFolder,
                           std::function<void(EngineWork)> post,
                           std::function<void(std::optional<SummaryRow>)> showRow, QObject* parent)
    : QObject(parent),
      liveness_(liveness),
      post_(std::move(post)),
      showRow_(std::move(showRow)),
      journalFiles_(std::move(logFolder)) {
    timer_.setInterval(kWatchdogIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PollWatchdog::look);
    timer_.start();
}

PollWatchdog::~PollWatchdog() {
    if (standingIn_ && showRow_) showRow_(std::nullopt);
}

void PollWatchdog::look() {
    const auto now = std::chrono::steady_clock::now();
    // Read before watch_.look(), which may move it, so the return text measures the gap that just
    // ended.
    const auto since = watch_.lastProgress();
    const PollFlow flow = watch_.look(now, liveness_.due.load(std::memory_order_relaxed),
                                      liveness_.pollsOut.load(std::memory_order_relaxed),
                                      liveness_.range64.load(std::memory_order_relaxed));
    // A closed, lost or held port is no stall: its own rows say so, and a
    // restart would not bring the line back.
    if (flow != PollFlow::Stalled) service_.feed();
    // raised_ guards against posting the same stall at every second.
    if (flow == PollFlow::Stalled && !raised_) {
        std::string text = "no poll has gone out for " + secondsText(now - watch_.lastProgress()) +
                           " while polling is due (the port open, no window holding the line)";
        if (service_.enabled())
            text += "; systemd's watchdog is no longer fed: systemd restarts the station within " +
                    secondsText(service_.interval()) + " unless polls go out again";
        tell(true, text, now);
    } else if (flow != PollFlow::Stalled && raised_) {
        std::string text = flow == PollFlow::Flowing ? "polls go out again after " + secondsText(now - since)
                                                     : "polling is no longer due (the port closed or lost, or a "
                                                       "window holds the line) after " + secondsText(now - since);
        text += " without one";
        if (service_.enabled()) text += "; systemd's watchdog is fed again";
        tell(false, text, now);
    }
    const bool taken = taken_->load();
    // E.g. a raise posted at t with looks at t+1 and t+2 still waits; the look at t+3 stands in.
    if (raised_ && !taken && !standingIn_ && now - postedAt_ >= kCommandsTakenWithin) standIn(now);
    // The supervision has its own row now.
    if (standingIn_ && taken) {
        standingIn_ = false;
        if (showRow_) showRow_(std::nullopt);
    }
}

void PollWatchdog::tell(bool stalled, const std::string& text, std::chrono::steady_clock::time_point now) {
    raised_ = stalled;
    if (stalled) stallText_ = text;
    postedAt_ = now;
    // A new flag for each post, so an earlier post's completion cannot mark this one taken; the
    // lambda keeps its own copy alive.
    taken_ = std::make_shared<std::atomic<bool>>(false);
    post_([stalled, text, taken = taken_](EngineParts& parts) {
        parts.supervisor.pollingStalled(stalled, text);
        taken->store(true);
    });
}

void PollWatchdog::standIn(std::chrono::steady_clock::time_point now) {
    standingIn_ = true;
    const LocalDateTime when = clock_.now();
    const std::string text = stallText_ + "; the line's thread has taken no command for " +
                             secondsText(now - postedAt_) + ", so the poll watchdog writes this itself";
    const JournalEntry entry{when, "POLLING-STALLED", -1, text};
    // Written to both the files and the system log, as the supervision would.
    journalFiles_.append(entry, when);
    systemLog_.write(entry);
    if (showRow_)
        showRow_(SummaryRow{RowKind::PollingStalled, -1, when, "Polling stalled: " + text,
                            RowState::ActiveUnacknowledged, 0, {}, {}, 1, when});
}

}  // namespace corvanta
