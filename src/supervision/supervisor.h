#pragma once
// What operators of alarm systems expect beside the units' indicators: a
// summary of alarms that stay listed until acknowledged, a silence for the
// tone, units that stop answering, a silent or lost line, and a journal of
// all of it. It never touches the line. It paints a unit red while the unit
// is listed as silent, and brings back a standing alarm (unitAlarm, blue)
// from the state file after a restart; otherwise the indicators are the
// receiver's.
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "protocol/station.h"
#include "supervision/journal.h"

namespace corvanta {

enum class RowKind { Alarm, NoAnswer, LineSilent, LineLost, PollingStopped, LogNotWritable, PollingPaused, PollingStalled };
enum class RowState { ActiveUnacknowledged, ActiveAcknowledged, ReturnedUnacknowledged };

struct SummaryRow {
    RowKind kind;
    int unit;             // 0..63; -1 for the line's rows
    LocalDateTime time;   // alarm-on group, last answer, or when the line or the log failed
                          // (the latest time the row was raised)
    std::string text;     // the alarm's first line; a description for the other kinds
    RowState state;
    std::uint64_t raised; // order of raising, newest highest
    std::string acknowledgedBy;  // who acknowledged an active row; empty until then
    LocalDateTime acknowledgedAt{};
    int count = 1;        // how many times it was raised before it was acknowledged
    LocalDateTime since{};  // when it was first raised of those
};

// A unit not heard since its line was lost. It shows red, as a silent unit
// does, until its next answer colours it again. (A line that falls silent
// needs nothing of its own: every unit on it has its silent row by then.)
struct UnheardOnLine {
    bool unheard = false;
    LocalDateTime since{};  // its last answer; when the line went if it has none
};

// Journal lines of one kind from one source (a unit's alarm changes, its
// answering and not answering, the site commands refused to one sender)
// within one minute; past it the events are counted and the count is written
// once the minute is over. What operators and the site did, and what
// happened to the line and the station, is never folded.
inline constexpr int kJournalLinesPerMinute = 20;
inline constexpr std::int64_t kJournalWindowMs = 60'000;
// Senders of refused commands with a budget of their own; they are outside
// input, so past this many at once the others share one budget. A sender's
// place is freed once its minute is over.
inline constexpr std::size_t kMaxFoldedSenders = 32;
// The most polling time one watchdog tick may count: two of its seconds.
inline constexpr std::int64_t kMaxPolledMsPerTick = 2 * kWatchdogIntervalMs;

// The status bar's text for the counts, e.g. "2 active, 3 to acknowledge".
std::string alarmCountText(int active, int unacknowledged);

// Who follows the supervision: the windows' alarm summary, the site bus.
class SupervisionObserver {
public:
    virtual ~SupervisionObserver() = default;
    // After every change of the rows.
    virtual void rowsChanged() {}
    // At every answer of a unit, with its time.
    virtual void unitAnswered(int unit, const LocalDateTime& when) { (void)unit, (void)when; }
};

class Supervisor final : public StationEvents {
public:
    // systemLog may be null. Hears the station's events (at the supervision's
    // stage) for as long as it lives.
    Supervisor(Station& station, JournalSink* systemLog);
    ~Supervisor() override;

    // 0 or less: three full poll cycles of the current range, rounded up to seconds.
    void setSilentAfterSeconds(int seconds) { silentAfterSetting_ = seconds; }
    int silentAfterSeconds() const;

    // Once a second (the watchdog's tick): units and line that fell silent,
    // the lost line, journal counts of a minute that is over.
    void tick();
    // Whether polling is stopped by a closed port, paused by a window that
    // holds the line, or the port lost; rows, journal and status bar follow.
    void watchPolling();
    // A watchdog that does not share the line's waits found no poll going out
    // while polling was due (stalled), or polls going out again; text says
    // for how long and what follows. Raised here, a row like any other.
    void pollingStalled(bool stalled, const std::string& text);

    // The rows, newest unacknowledged first, then the acknowledged, newest first.
    std::vector<SummaryRow> rows() const;
    // Visits the present rows where they are, unsorted: a look over them at
    // every change costs no copy and no sort.
    template <typename Visit>
    void forEachRow(Visit visit) const;
    int activeCount() const;
    int unacknowledgedCount() const;
    // The status bar's text, e.g. "2 active, 3 to acknowledge": the active
    // rows and the rows not acknowledged, which may be others (a row that
    // returned to normal is still to acknowledge).
    std::string countText() const;

    // Acknowledges the row of that kind and unit; a returned row goes. by
    // names who did it; empty: the station's user.
    void acknowledge(RowKind kind, int unit, const std::string& by = {});
    // Every row, and the tone silenced.
    void acknowledgeAll(const std::string& by = {});
    // Who acknowledges at the station itself.
    void setStationUser(std::string user) { stationUser_ = std::move(user); }
    // Observers hear in the order they subscribed; one must unsubscribe
    // before it goes, or before the supervision does.
    void subscribe(SupervisionObserver& observer) { observers_.subscribe(observer); }
    void unsubscribe(SupervisionObserver& observer) { observers_.unsubscribe(observer); }
    // Other places every journal entry goes, after the files and the system log.
    void subscribeJournal(JournalSink& sink) { sinks_.subscribe(sink); }
    void unsubscribeJournal(JournalSink& sink) { sinks_.unsubscribe(sink); }
    // The tone stops until an alarm-on group next arrives. by names who did
    // it; empty: the station's user.
    void silence(const std::string& by = {});

    // A journal entry of the station's own (event name and text), such as an
    // audio system that stopped answering.
    void noteStationEvent(const std::string& event, const std::string& text) { journal(event, -1, text); }
    // A site command refused: journalled as SITE-COMMAND, folded per sender
    // (as shown in the text) when one sender floods the station.
    void noteRefusedCommand(const std::string& sender, const std::string& text) {
        journal("SITE-COMMAND", -1, text, Fold::RefusedCommand, sender);
    }

    // A unit gone for good: it is no longer expected to answer (unless
    // [Units] names it), and its rows go. by names who did it.
    void forgetUnit(int unit, const std::string& by = {});
    // The unit answered in this run or an earlier one (the state file keeps them).
    bool heard(int unit) const { return unit >= 0 && unit < kUnitCount && heard_[static_cast<std::size_t>(unit)]; }
    // Heard before, or named in [Units]: silence from it is a fault from the start.
    bool expected(int unit) const;
    // Where the rows and the units heard are kept between runs.
    std::filesystem::path stateFile() const;

    // Whether the unit has not been heard since its line was lost.
    const UnheardOnLine& unheardOnLine(int unit) const;

    // When the unit last answered; false when it has not since the start.
    bool lastAnswer(int unit, LocalDateTime& when) const;

    void setUnitNames(const UnitNames& names);
    const std::string& unitName(int unit) const;
    const UnitNames& unitNames() const { return names_; }

    // Whether units are being polled: the port open, no window holding the
    // line, the port not lost.
    bool polling() const;

    // StationEvents
    void unitAnswered(int unit) override;
    void alarmGroup(int unit, bool on) override;
    void lineReleased(int unit, const std::string& line) override;
    void logWritable(bool writable, const std::string& reason) override;
    void pollingChanged() override { watchPolling(); }
    // Brings back the rows and the units heard of the last run, once, before the first poll.
    void sessionStarted() override;

private:
    // One row's place: a unit's alarm, a silent unit, the silent or the lost
    // line, stopped polling, an unwritable log.
    struct Row {
        bool present = false;
        SummaryRow row{};
    };
    // Present and not yet returned to normal.
    static bool isActive(const Row& row) {
        return row.present && row.row.state != RowState::ReturnedUnacknowledged;
    }
    struct JournalBudget {
        std::int64_t windowStart = 0;
        int written = 0;
        long folded = 0;
    };
    // What may fold, and with whose budget.
    enum class Fold { Never, Alarm, NoAnswer, RefusedCommand };
    struct SenderBudget {
        std::string sender;
        JournalBudget budget;
    };

    Row& rowOf(RowKind kind, int unit);
    void raise(RowKind kind, int unit, const LocalDateTime& time, std::string text);
    void returnToNormal(RowKind kind, int unit);
    // Acknowledges without telling anyone; false when there was nothing to do.
    bool acknowledgeRow(RowKind kind, int unit, const std::string& by);
    // The window holding the line and its unit, e.g. "Remote Keyboard, unit 05";
    // empty while none does.
    std::string lineHolder() const;
    std::int64_t pollingMs() const;
    void journal(const std::string& event, int unit, const std::string& text, Fold fold = Fold::Never,
                 const std::string& sender = {});
    void writeJournal(const JournalEntry& entry);
    JournalBudget& budgetOf(Fold fold, int unit, const std::string& sender);
    // Writes the FOLDED line of a budget whose minute is over, naming what it
    // folded and from where; true when the budget is free again.
    bool flushFolded(JournalBudget& budget, Fold fold, int unit, const std::string& sender, std::int64_t now);
    void flushAllFolded(std::int64_t now);
    void notify();
    void saveState();
    void restoreState();
    // A unit's indicator shows its condition where that is not its last answer.
    void showCondition(int unit);
    // Every unit the station expects or heard in this run shows red until
    // it is heard again.
    void markUnheard();
    std::int64_t nowMs() const;
    Station& station_;
    JournalSink* systemLog_;
    SubscriberList<JournalSink> sinks_;
    SubscriberList<SupervisionObserver> observers_;
    JournalFiles journalFiles_;
    std::string stationUser_;
    UnitNames names_{};
    int silentAfterSetting_ = 0;

    // Silence is measured in time the station was polling, so that a
    // Remote Keyboard session or a closed port does not make every unit silent.
    std::int64_t pollingMs_ = 0;
    std::int64_t lastTickMs_ = 0;
    bool wasPolling_ = false;
    std::int64_t lastAnyAnswerMs_ = 0;
    std::array<bool, kUnitCount> answered_{};
    std::array<std::int64_t, kUnitCount> lastAnswerMs_{};
    std::array<LocalDateTime, kUnitCount> lastAnswerTime_{};
    std::array<UnheardOnLine, kUnitCount> unheard_{};

    // One row per unit and kind, and one per line kind: bounded whatever the units send.
    std::array<Row, kUnitCount> alarms_{};
    std::array<Row, kUnitCount> noAnswer_{};
    Row lineSilent_{}, lineLost_{}, pollingStopped_{}, logNotWritable_{}, pollingPaused_{}, pollingStalled_{};
    // The port has been open in this run: a closed port since then is the
    // operator's doing (a lost one is the line's).
    bool portHasOpened_ = false;
    // The port last seen open, and the one the settings dialog closed while
    // the operator chooses again (empty when no change is under way).
    std::string lastOpenPort_;
    std::string portBeforeChange_;
    std::string holder_;  // lineHolder() as last told
    LocalDateTime heldSince_{};
    std::int64_t heldSinceMs_ = 0;
    // Units heard in this run or an earlier one, kept in the state file.
    std::array<bool, kUnitCount> heard_{};
    std::array<bool, kUnitCount> lastAnswerKnown_{};
    // The state file is written only once the last run's has been read back:
    // before that a change would write over what it holds.
    bool restored_ = false;
    bool rowsChanged_ = false;  // since the file was last written
    std::string stateProblem_;  // why the state file could not be written, as last journalled
    LocalDateTime startedAt_{};
    std::uint64_t raisedCount_ = 0;
    std::array<JournalBudget, kUnitCount> alarmBudgets_{};
    std::array<JournalBudget, kUnitCount> noAnswerBudgets_{};
    std::vector<SenderBudget> senderBudgets_;  // at most kMaxFoldedSenders
    JournalBudget otherSenders_{};
};

template <typename Visit>
void Supervisor::forEachRow(Visit visit) const {
    for (const Row& row : alarms_)
        if (row.present) visit(row.row);
    for (const Row& row : noAnswer_)
        if (row.present) visit(row.row);
    for (const Row* row :
         {&lineSilent_, &lineLost_, &pollingStopped_, &logNotWritable_, &pollingPaused_, &pollingStalled_})
        if (row->present) visit(row->row);
}

}  // namespace corvanta
