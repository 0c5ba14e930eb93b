#pragma once
// What the line engine tells the windows, gathered between two looks of the
// windows' thread. The engine writes through the Shell and UnitWindow
// interfaces and never waits; the windows take everything that changed in
// one go. A stalled window cannot make it grow without bound:
//  - indicator colours, panels, the session, the remote keyboard and its
//    screen, the clock pickers and the alarm rows keep their last value only;
//  - lines for a unit's window wait up to kMaxWaitingWindowLines per unit (the
//    window's own cap); past it the oldest waiting lines go, counted. The log
//    files never depend on this: a line is in its file before it is here;
//  - messages wait up to kMaxWaitingMessages; past it the oldest go.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/station.h"
#include "supervision/supervisor.h"

namespace corvanta {

inline constexpr std::size_t kMaxWaitingWindowLines = 100'000;
inline constexpr std::size_t kMaxWaitingMessages = 16;

// The session as the windows need it.
struct SessionView {
    bool settingsConfirmed = false;
    bool range64 = false;
    bool portOpenFailed = false;
    std::uint32_t settingsConfirmations = 0;  // every OK that opened the port
    friend bool operator==(const SessionView&, const SessionView&) = default;
};

// The alarm summary as the windows show it.
struct AlarmView {
    std::vector<SummaryRow> rows;  // in the summary's order
    int active = 0;
    int unacknowledged = 0;
    std::string countText;
    UnitNames names;  // [Units]: shown beside the units, never logged
    std::array<UnheardOnLine, kUnitCount> unheard{};  // units red since their line went
};

struct Message {
    std::string title;
    std::string text;
};

// Everything that changed since the windows last looked.
struct StationChanges {
    std::bitset<kUnitCount> indicatorChanged;
    std::array<IndicatorColour, kUnitCount> indicators{};
    std::optional<std::string> connectionPanel;
    std::optional<std::string> logProblem;
    std::optional<std::string> pollingPaused;  // "" once polling goes on
    std::optional<std::string> sitePanel;      // the site bus's state, "Site: connected"
    std::optional<SessionView> session;
    bool showMain = false;

    std::optional<RemoteKeyboardModel> remote;
    std::optional<bool> remoteShown;  // the last show (true) or hide asked
    static constexpr int kCells = RemoteScreen::kRows * RemoteScreen::kColumns;
    std::bitset<kCells> cellChanged;  // (row - 1) * kColumns + col
    RemoteScreen screen;               // the whole screen as it is now, when a cell changed

    std::optional<ClockDialogModel> clock;
    bool showClock = false;

    std::optional<AlarmView> alarms;
    std::bitset<kUnitCount> answered;  // units that answered, at lastAnswer
    std::array<LocalDateTime, kUnitCount> lastAnswer{};

    std::array<std::deque<std::string>, kUnitCount> lines;
    std::array<std::uint64_t, kUnitCount> linesDropped{};

    std::vector<Message> messages;
    std::uint64_t messagesDropped = 0;
};

class ChangeOutbox final : public Shell {
public:
    // The record whose models (remote keyboard, screen, clock, session) the
    // notices copy; it belongs to the engine's thread, like every notice.
    void attach(const SessionState& state) { state_ = &state; }
    // Called, on the engine's thread, when changes start waiting after the
    // windows took the last ones; it must only wake the windows' thread.
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

    // Publishes the alarm rows on every change of the supervision, and the
    // units' last answers, until unwatch (before the supervision goes).
    void watch(Supervisor& supervisor);
    void unwatch();
    // The rows and last answers as they are now.
    void publishAlarms(const Supervisor& supervisor);
    // Any thread: a row the supervision cannot raise while the line's thread
    // takes no commands (the poll watchdog's "Polling stalled"), shown with
    // the supervision's rows and counted in the panel until it is withdrawn
    // (none) or the supervision has a row of its kind.
    void setStandInRow(std::optional<SummaryRow> row);


    // Any thread: the next colour of every unit is told, changed or not.
    void forgetShownColours();
    // On the windows' thread: everything that changed, and the outbox empty.
    StationChanges take();

    // Shell
    void setUnitIndicator(int unit, IndicatorColour colour) override;
    void setConnectionPanel(const std::string& text) override;
    void setLogProblem(const std::string& text) override;
    void setPollingPaused(const std::string& text) override;
    // Any thread: the site bus's state for its status panel.
    void setSitePanel(const std::string& text);
    void showMessage(const std::string& title, const std::string& text) override;
    void showMain() override;
    void sessionChanged() override;
    void showRemoteKeyboard() override;
    void hideRemoteKeyboard() override;
    void remoteKeyboardChanged() override;
    void remoteCellChanged(int row, int col) override;
    void showClockDialog() override;
    void clockDialogChanged() override;
    UnitWindow* unitWindow(int unit) override {
        return unit >= 0 && unit < kUnitCount ? &windows_[static_cast<std::size_t>(unit)] : nullptr;
    }

private:
    class LineWindow final : public UnitWindow {
    public:
        void appendLine(const std::string& line) override;
        ChangeOutbox* outbox = nullptr;
        int unit = 0;
    };

    // Runs change under the lock, then wakes the windows if they had taken
    // everything. A change that need not be shown at once (wake false) goes
    // with the next one that is.
    template <typename Change>
    void record(Change change, bool wake = true);

    // The supervision's rows and answers, as they change.
    class AlarmWatch final : public SupervisionObserver {
    public:
        AlarmWatch(ChangeOutbox& outbox, Supervisor& supervisor) : outbox(outbox), supervisor(supervisor) {}
        void rowsChanged() override { outbox.publishAlarms(supervisor); }
        void unitAnswered(int unit, const LocalDateTime& when) override;
        ChangeOutbox& outbox;
        Supervisor& supervisor;
    };

    const SessionState* state_ = nullptr;
    std::function<void()> wake_;
    std::optional<AlarmWatch> alarmWatch_;
    std::array<LineWindow, kUnitCount> windows_ = [this] {
        std::array<LineWindow, kUnitCount> made;
        for (int unit = 0; unit < kUnitCount; ++unit) {
            made[static_cast<std::size_t>(unit)].outbox = this;
            made[static_cast<std::size_t>(unit)].unit = unit;
        }
        return made;
    }();

    // The supervision's rows with the stand-in among them; under the lock.
    AlarmView shownAlarms() const;

    std::mutex mutex_;
    StationChanges pending_;
    AlarmView supervised_;  // the supervision's rows as last published
    std::optional<SummaryRow> standIn_;
    // The colours the windows were last told: a unit answering as before
    // (every poll) changes nothing they show.
    std::array<std::optional<IndicatorColour>, kUnitCount> shownColour_{};
    RemoteScreen screen_;  // the engine's screen as the windows last heard of it
    bool waiting_ = false;  // pending_ holds something the windows have not taken
};

}  // namespace corvanta
