#pragma once
// The poll watchdog: on the thread that builds the line engine (the windows'
// or the headless station's main thread), once a second on its own timer
// and the monotonic clock, it reads what the line's thread publishes
// (PollLiveness) and never shares that thread's waits. When polling is due
// and no poll has gone out for pollStallBound() it has the supervision raise
// "Polling stalled" (POLLING-STALLED in the journal, the alarm panel red,
// the row on the site bus), and returns the row once polls go out again.
//
// The supervision lives on the line's thread: a thread whose waits stalled
// still takes commands (each ends a held pause), so the row is posted as
// one. A thread that takes none for kCommandsTakenWithin (stuck in a call
// that never returns) cannot raise anything: the watchdog then writes the
// journal entry itself (files and system log) and shows a stand-in row in
// the windows, until the supervision's own row takes its place.
//
// Under a service manager's watchdog it feeds that watchdog at every look
// while polls are not stalled, and stops at a stall, so that the manager
// restarts the station.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "monitor/poll_stall.h"
#include "platform/qt_system_clock.h"
#include "platform/service_watchdog.h"
#include "platform/system_log.h"
#include "protocol/poll_liveness.h"
#include "station/engine_commands.h"
#include "supervision/journal.h"

namespace corvanta {

// The line's thread runs what is posted at once, and comes back to its
// event loop at least once a second even while it holds its pauses.
inline constexpr std::chrono::seconds kCommandsTakenWithin{3};

class PollWatchdog final : public QObject {
    Q_OBJECT
public:
    // post runs work on the line's thread after what was posted before it;
    // showRow shows a stand-in row in the windows (none: withdrawn), from
    // this thread. The journal's files are under logFolder.
    PollWatchdog(const PollLiveness& liveness, std::filesystem::path logFolder,
                 std::function<void(EngineWork)> post, std::function<void(std::optional<SummaryRow>)> showRow,
                 QObject* parent = nullptr);
    ~PollWatchdog() override;

    // One look, as the timer takes them.
    void look();

private:
    void tell(bool stalled, const std::string& text, std::chrono::steady_clock::time_point now);
    void standIn(std::chrono::steady_clock::time_point now);

    const PollLiveness& liveness_;
    std::function<void(EngineWork)> post_;
    std::function<void(std::optional<SummaryRow>)> showRow_;
    QTimer timer_;
    PollStallWatch watch_;
    ServiceWatchdog service_;
    bool raised_ = false;  // the row raised and not yet returned
    std::string stallText_;
    std::chrono::steady_clock::time_point postedAt_{};
    // Set by the line's thread once it has run what was posted last.
    std::shared_ptr<std::atomic<bool>> taken_ = std::make_shared<std::atomic<bool>>(true);
    bool standingIn_ = false;  // the stand-in row shown
    JournalFiles journalFiles_;
    SystemLog systemLog_;
    QtSystemClock clock_;
};

}  // namespace corvanta
