#include "supervision/supervisor.h"
#include "protocol/counted.h"

#include <algorithm>
#include <chrono>

#include "link/port_setup.h"
#include "protocol/frames.h"
#include "supervision/poll_cycle.h"
#include "supervision/state_file.h"

namespace corvanta {

Supervisor::Supervisor(Station& station, JournalSink* systemLog)
    : station_(station), systemLog_(systemLog), journalFiles_(station.logFolder), lastTickMs_(nowMs()) {
    station_.events.subscribe(*this, EventStage::Supervision);
}

std::int64_t Supervisor::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               station_.clock.monotonicNow().time_since_epoch())
        .count();
}

Supervisor::~Supervisor() {
    // The last answers move on every poll and are kept only with other
    // changes; the end keeps them as they are.
    if (restored_) saveState();
    station_.events.unsubscribe(*this);
}

int Supervisor::silentAfterSeconds() const {
    const bool range64 = station_.state.range64;
    if (silentAfterSetting_ <= 0) return threeCycleSeconds(range64);
    // The settings reader refuses a shorter one for the file's range; the
    // windowed station's operator may choose the wider range since.
    return std::max(silentAfterSetting_, minimumSilentAfterSeconds(range64));
}

bool Supervisor::polling() const {
    const auto& s = station_.state;
    return station_.port.isOpen() && !s.exclusiveMode && !s.portLost;
}

std::int64_t Supervisor::pollingMs() const {
    return pollingMs_ + (wasPolling_ ? std::min<std::int64_t>(nowMs() - lastTickMs_, kMaxPolledMsPerTick) : 0);
}

Supervisor::Row& Supervisor::rowOf(RowKind kind, int unit) {
    switch (kind) {
    case RowKind::Alarm: return alarms_[static_cast<std::size_t>(unit)];
    case RowKind::NoAnswer: return noAnswer_[static_cast<std::size_t>(unit)];
    case RowKind::LineSilent: return lineSilent_;
    case RowKind::LineLost: return lineLost_;
    case RowKind::PollingStopped: return pollingStopped_;
    case RowKind::LogNotWritable: return logNotWritable_;
    case RowKind::PollingPaused: return pollingPaused_;
    case RowKind::PollingStalled: return pollingStalled_;
    }
    return lineLost_;
}

void Supervisor::raise(RowKind kind, int unit, const LocalDateTime& time, std::string text) {
    Row& row = rowOf(kind, unit);
    rowsChanged_ = true;
    // Raised again before anyone acknowledged it: still one row, which counts
    // the times and keeps when the first of them came.
    const bool again = row.present && row.row.state == RowState::ReturnedUnacknowledged;
    const int count = again ? row.row.count + 1 : 1;
    const LocalDateTime since = again ? row.row.since : time;
    row.present = true;
    row.row = SummaryRow{kind, unit, time, std::move(text), RowState::ActiveUnacknowledged, ++raisedCount_, {}, {},
                         count, since};
}

void Supervisor::returnToNormal(RowKind kind, int unit) {
    Row& row = rowOf(kind, unit);
    if (!row.present) return;
    rowsChanged_ = true;
    if (row.row.state == RowState::ActiveAcknowledged) {
        row.present = false;
    } else {
        row.row.state = RowState::ReturnedUnacknowledged;
    }
}

void Supervisor::unitAnswered(int unit) {
    if (unit < 0 || unit >= kUnitCount) return;
    const std::int64_t now = pollingMs();
    answered_[static_cast<std::size_t>(unit)] = true;
    lastAnswerKnown_[static_cast<std::size_t>(unit)] = true;
    const bool first = !std::exchange(heard_[static_cast<std::size_t>(unit)], true);
    lastAnswerMs_[static_cast<std::size_t>(unit)] = now;
    lastAnswerTime_[static_cast<std::size_t>(unit)] = station_.clock.now();
    lastAnyAnswerMs_ = now;
    observers_.tell([&](SupervisionObserver& o) { o.unitAnswered(unit, lastAnswerTime_[static_cast<std::size_t>(unit)]); });
    if (first && restored_) saveState();
    // Heard again after its line went: the answer colours it (the receiver
    // does that next), and the windows and the site hear it is no longer unheard.
    const bool wasUnheard = std::exchange(unheard_[static_cast<std::size_t>(unit)].unheard, false);
    if (isActive(lineSilent_)) {
        returnToNormal(RowKind::LineSilent, -1);
        journal("LINE-ANSWERING", -1, "");
        notify();
    }
    if (isActive(noAnswer_[static_cast<std::size_t>(unit)])) {
        returnToNormal(RowKind::NoAnswer, unit);
        showCondition(unit);
        journal("ANSWERING", unit, "", Fold::NoAnswer);
        notify();
    } else if (wasUnheard) {
        notify();
    }
}

void Supervisor::alarmGroup(int unit, bool on) {
    if (unit < 0 || unit >= kUnitCount) return;
    const bool active = isActive(alarms_[static_cast<std::size_t>(unit)]);
    if (on) {
        // The receiver acts on a group again at every reply until its line
        // ends: that is still the one alarm.
        if (active) return;
        raise(RowKind::Alarm, unit, station_.clock.now(), {});
        journal("ALARM-ON", unit, "", Fold::Alarm);
    } else {
        if (!active) return;
        returnToNormal(RowKind::Alarm, unit);
        journal("ALARM-OFF", unit, "", Fold::Alarm);
    }
    notify();
}

void Supervisor::lineReleased(int unit, const std::string& line) {
    if (unit < 0 || unit >= kUnitCount) return;
    Row& row = alarms_[static_cast<std::size_t>(unit)];
    // An empty line says nothing about the alarm; the first line with text does.
    if (line.empty() || !isActive(row) || !row.row.text.empty()) return;
    row.row.text = line;
    rowsChanged_ = true;
    journal("ALARM-LINE", unit, line, Fold::Alarm);
    notify();
}

void Supervisor::tick() {
    const std::int64_t now = nowMs();
    // Ticks come once a second; a longer gap means the station itself was
    // held up and sent no polls, which is no unit's silence.
    if (wasPolling_) pollingMs_ += std::min<std::int64_t>(now - lastTickMs_, kMaxPolledMsPerTick);
    lastTickMs_ = now;
    wasPolling_ = polling();
    if (journalFiles_.waiting()) journalFiles_.retry(station_.clock.now());

    bool any = false;
    const std::int64_t silentMs = static_cast<std::int64_t>(silentAfterSeconds()) * 1000;
    if (wasPolling_) {
        const int units = station_.state.range64 ? kUnitCount : kUnitCount / 2;
        for (int unit = 0; unit < units; ++unit) {
            const auto u = static_cast<std::size_t>(unit);
            if (isActive(noAnswer_[u])) continue;
            if (answered_[u]) {
                if (pollingMs_ - lastAnswerMs_[u] < silentMs) continue;
                // The row's time is the last answer; its text does not repeat it.
                raise(RowKind::NoAnswer, unit, lastAnswerTime_[u],
                      "No answer for " + std::to_string(silentAfterSeconds()) + " s");
                journal("NO-ANSWER", unit, "last answer " + stampText(lastAnswerTime_[u]), Fold::NoAnswer);
            } else {
                // A unit the station knows of that has not answered since the
                // start: dead before it, or cut off meanwhile.
                if (!expected(unit) || pollingMs_ < silentMs) continue;
                const bool known = lastAnswerKnown_[u];
                raise(RowKind::NoAnswer, unit, known ? lastAnswerTime_[u] : startedAt_,
                      "No answer since the station started");
                journal("NO-ANSWER", unit,
                        known ? "last answer " + stampText(lastAnswerTime_[u]) : "no answer since the station started",
                        Fold::NoAnswer);
            }
            // Listed now: its own row says it from here on.
            unheard_[u] = UnheardOnLine{};
            showCondition(unit);
            any = true;
        }
        if (!isActive(lineSilent_) && pollingMs_ - lastAnyAnswerMs_ >= silentMs) {
            raise(RowKind::LineSilent, -1, station_.clock.now(), "No unit has answered for " +
                                                                     std::to_string(silentAfterSeconds()) + " s");
            journal("LINE-SILENT", -1, "");
            any = true;
        }
    }
    // A window that holds the line for long leaves every unit unwatched.
    if (!holder_.empty() && !isActive(pollingPaused_) && now - heldSinceMs_ >= silentMs) {
        raise(RowKind::PollingPaused, -1, heldSince_, "Polling paused: " + holder_ + " holds the line");
        journal("POLLING-PAUSED-LONG", -1, holder_ + ", since " + stampText(heldSince_));
        any = true;
    }
    flushAllFolded(now);
    if (any) notify();
    watchPolling();
}

std::string Supervisor::lineHolder() const {
    const auto& s = station_.state;
    if (!s.exclusiveMode) return {};
    // Named as their windows' titles read.
    if (s.remote.shown) return "Remote Keyboard, unit " + s.remoteAddress;
    if (s.clock.open) return "Time / Date Set up, unit " + s.clockUnitId;
    return {};
}

void Supervisor::watchPolling() {
    const auto& s = station_.state;
    const bool open = station_.port.isOpen();
    if (open) portHasOpened_ = true;
    const std::string port = portName(s);
    bool any = false;

    // A port the operator closes in the settings dialog and opens again with
    // its OK is a change of port, journalled, not a stop.
    if (open) {
        if (!portBeforeChange_.empty()) journal("PORT-CHANGED", -1, portBeforeChange_ + " -> " + port);
        portBeforeChange_.clear();
        lastOpenPort_ = port;
    } else if (!s.portChanging) {
        portBeforeChange_.clear();
    } else if (portBeforeChange_.empty()) {
        portBeforeChange_ = lastOpenPort_;
    }

    if (s.portLost != isActive(lineLost_)) {
        if (s.portLost) {
            raise(RowKind::LineLost, -1, station_.clock.now(), "The port is lost: " + port);
            journal("LINE-LOST", -1, port);
            markUnheard();
        } else {
            returnToNormal(RowKind::LineLost, -1);
            journal("LINE-BACK", -1, port);
        }
        any = true;
    }

    // Before the first port opens the settings dialog is still up and
    // nothing was ever polled; a lost port has a row of its own.
    const bool stopped = portHasOpened_ && !open && !s.portLost && !s.portChanging;
    if (stopped != isActive(pollingStopped_)) {
        if (stopped) {
            raise(RowKind::PollingStopped, -1, station_.clock.now(),
                  "The port is closed: no unit is polled until a port is confirmed in Control > Setting Baudrate");
            journal("POLLING-STOPPED", -1, port + " closed by the operator");
        } else {
            returnToNormal(RowKind::PollingStopped, -1);
            journal("POLLING-RESTARTED", -1, port);
        }
        any = true;
    }

    const std::string holder = lineHolder();
    if (holder != holder_) {
        if (holder_.empty()) {
            heldSince_ = station_.clock.now();
            heldSinceMs_ = nowMs();
            journal("POLLING-PAUSED", -1, holder);
        } else if (holder.empty()) {
            journal("POLLING-RESUMED", -1, holder_ + ", paused since " + stampText(heldSince_));
            if (isActive(pollingPaused_)) {
                returnToNormal(RowKind::PollingPaused, -1);
                any = true;
            }
        } else if (isActive(pollingPaused_)) {
            pollingPaused_.row.text = "Polling paused: " + holder + " holds the line";
            rowsChanged_ = true;
            any = true;
        }
        // Another unit chosen in the window shows on the status bar only.
        holder_ = holder;
        station_.shell.setPollingPaused(holder.empty() ? std::string() : "Polling paused: " + holder);
    }
    if (any) notify();
}

void Supervisor::pollingStalled(bool stalled, const std::string& text) {
    if (stalled == isActive(pollingStalled_)) return;
    if (stalled) {
        raise(RowKind::PollingStalled, -1, station_.clock.now(), "Polling stalled: " + text);
        journal("POLLING-STALLED", -1, text);
    } else {
        returnToNormal(RowKind::PollingStalled, -1);
        journal("POLLING-STALL-ENDED", -1, text);
    }
    notify();
}

std::vector<SummaryRow> Supervisor::rows() const {
    // Sorted by place and copied once: the rows themselves, texts and all,
    // are never moved about by the sort. No two rows share a raising number,
    // so the order is the same as sorting the rows.
    std::array<const SummaryRow*, 2 * kUnitCount + 6> order{};
    std::size_t count = 0;
    forEachRow([&](const SummaryRow& row) { order[count++] = &row; });
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
              [](const SummaryRow* a, const SummaryRow* b) {
                  const bool ackA = a->state == RowState::ActiveAcknowledged;
                  const bool ackB = b->state == RowState::ActiveAcknowledged;
                  if (ackA != ackB) return !ackA;
                  return a->raised > b->raised;
              });
    std::vector<SummaryRow> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.push_back(*order[i]);
    return list;
}

int Supervisor::activeCount() const {
    int count = 0;
    forEachRow([&count](const SummaryRow& row) { count += row.state != RowState::ReturnedUnacknowledged; });
    return count;
}

int Supervisor::unacknowledgedCount() const {
    int count = 0;
    forEachRow([&count](const SummaryRow& row) { count += row.state != RowState::ActiveAcknowledged; });
    return count;
}

std::string Supervisor::countText() const { return alarmCountText(activeCount(), unacknowledgedCount()); }

std::string alarmCountText(int active, int unacknowledged) {
    if (active == 0 && unacknowledged == 0) return "No alarms";
    // The two figures count different rows (a returned row is still to
    // acknowledge, an acknowledged one still active), so each says which.
    std::string text;
    if (active > 0) text = std::to_string(active) + " active";
    if (unacknowledged > 0) {
        if (!text.empty()) text += ", ";
        text += std::to_string(unacknowledged) + " to acknowledge";
    }
    return text;
}

void Supervisor::acknowledge(RowKind kind, int unit, const std::string& by) {
    if (acknowledgeRow(kind, unit, by)) notify();
}

bool Supervisor::acknowledgeRow(RowKind kind, int unit, const std::string& by) {
    if ((kind == RowKind::Alarm || kind == RowKind::NoAnswer) && (unit < 0 || unit >= kUnitCount)) return false;
    Row& row = rowOf(kind, unit);
    if (!row.present || row.row.state == RowState::ActiveAcknowledged) return false;
    rowsChanged_ = true;
    if (row.row.state == RowState::ReturnedUnacknowledged) {
        row.present = false;
    } else {
        row.row.state = RowState::ActiveAcknowledged;
        row.row.acknowledgedBy = by.empty() ? stationUser_ : by;
        row.row.acknowledgedAt = station_.clock.now();
    }
    // Who did it is the point of an audit trail; a station that cannot tell
    // its user keeps the line as it was.
    const std::string& who = by.empty() ? stationUser_ : by;
    std::string text = row.row.text;
    if (!who.empty()) text += (text.empty() ? "by " : "; by ") + who;
    journal("ACKNOWLEDGED", unit, text);
    return true;
}

void Supervisor::acknowledgeAll(const std::string& by) {
    for (const SummaryRow& row : rows())
        if (row.state != RowState::ActiveAcknowledged) acknowledgeRow(row.kind, row.unit, by);
    // One look for the windows and one write of the state file for them all.
    silence(by);
}

void Supervisor::silence(const std::string& by) {
    auto& s = station_.state;
    const bool sounding = s.alarmBeep;
    s.alarmBeep = false;
    s.beepTick = 0;
    const std::string& who = by.empty() ? stationUser_ : by;
    if (sounding) journal("SILENCED", -1, who.empty() ? std::string() : "by " + who);
    notify();
}

void Supervisor::logWritable(bool writable, const std::string& reason) {
    // The journal lives under the same log folder: when that is what fails,
    // the system log still has the entry.
    if (writable) {
        returnToNormal(RowKind::LogNotWritable, -1);
        journal("LOG-WRITABLE", -1, reason);
    } else {
        const std::string text = reason + ". Make " + station_.logFolder.string() +
                                 " writable (free space, rights for this user), or set Logs/Folder in the"
                                 " settings to a folder that is.";
        raise(RowKind::LogNotWritable, -1, station_.clock.now(), text);
        journal("LOG-NOT-WRITABLE", -1, text);
    }
    notify();
}

bool Supervisor::expected(int unit) const {
    return heard(unit) || !unitName(unit).empty();
}

void Supervisor::showCondition(int unit) {
    const auto u = static_cast<std::size_t>(unit);
    if (isActive(noAnswer_[u]) || unheard_[u].unheard) {
        showUnitIndicator(station_, unit, IndicatorColour::Red);
    } else if (station_.state.unitAlarm[u] == 1) {
        showUnitIndicator(station_, unit, IndicatorColour::Blue);
    }
}

void Supervisor::markUnheard() {
    const int units = station_.state.range64 ? kUnitCount : kUnitCount / 2;
    const LocalDateTime now = station_.clock.now();
    for (int unit = 0; unit < units; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        // A silent unit has its own row and is red already; one the station
        // neither heard nor expects is no more than an unused address.
        if (isActive(noAnswer_[u]) || !(answered_[u] || expected(unit))) continue;
        UnheardOnLine& mark = unheard_[u];
        // Lost again before it answered: still unheard since the first time.
        if (!mark.unheard) mark.since = lastAnswerKnown_[u] ? lastAnswerTime_[u] : now;
        mark.unheard = true;
        showCondition(unit);
    }
}

const UnheardOnLine& Supervisor::unheardOnLine(int unit) const {
    static const UnheardOnLine none;
    return unit >= 0 && unit < kUnitCount ? unheard_[static_cast<std::size_t>(unit)] : none;
}

void Supervisor::forgetUnit(int unit, const std::string& by) {
    if (unit < 0 || unit >= kUnitCount) return;
    const auto u = static_cast<std::size_t>(unit);
    heard_[u] = false;
    unheard_[u] = UnheardOnLine{};
    answered_[u] = false;
    lastAnswerKnown_[u] = false;
    alarms_[u].present = false;
    rowsChanged_ = true;
    noAnswer_[u].present = false;
    station_.state.unitAlarm[u] = 0;
    // As a unit that has not answered.
    showUnitIndicator(station_, unit, IndicatorColour::Red);
    std::string text = "forgotten by " + (by.empty() ? stationUser_ : by);
    if (!unitName(unit).empty()) text += "; still expected: [Units] names it";
    journal("UNIT-FORGOTTEN", unit, text);
    notify();
}

std::filesystem::path Supervisor::stateFile() const {
    return station_.logFolder / "Events" / kStateFileName;
}

void Supervisor::sessionStarted() {
    startedAt_ = station_.clock.now();
    if (!restored_) restoreState();
    restored_ = true;
    saveState();
}

void Supervisor::restoreState() {
    int skipped = 0;
    std::string error;
    const auto saved = readStateFile(stateFile(), skipped, error);
    if (!error.empty()) journal("STATE-NOT-READ", -1, error + "; the rows of the last run are not restored");
    if (!saved) return;
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        heard_[u] = saved->heard[u];
        if (saved->lastAnswer[u]) {
            lastAnswerKnown_[u] = true;
            lastAnswerTime_[u] = *saved->lastAnswer[u];
        }
    }
    auto& s = station_.state;
    int rows = 0;
    for (const SummaryRow& saved : saved->rows) {
        SummaryRow row = saved;
        const bool unitRow = row.kind == RowKind::Alarm || row.kind == RowKind::NoAnswer;
        // What was wrong with the line or the log is seen afresh by this run;
        // a row of it still to acknowledge stays, as returned.
        if (!unitRow && row.state != RowState::ReturnedUnacknowledged) {
            if (row.state == RowState::ActiveAcknowledged) continue;
            row.state = RowState::ReturnedUnacknowledged;
        }
        Row& place = rowOf(row.kind, row.unit);
        place.present = true;
        place.row = std::move(row);
        raisedCount_ = std::max(raisedCount_, place.row.raised);
        ++rows;
        if (place.row.kind == RowKind::Alarm && isActive(place)) {
            // The unit sent its alarm-on once; it stays in alarm until it says otherwise.
            s.unitAlarm[static_cast<std::size_t>(place.row.unit)] = 1;
            if (place.row.state == RowState::ActiveUnacknowledged) {
                s.alarmBeep = true;
                s.beepTick = 0;
            }
        }
        if (place.row.unit >= 0) showCondition(place.row.unit);
    }
    int units = 0;
    for (const bool heard : heard_) units += heard;
    std::string text = counted(rows, "row", "rows") + " and " + counted(units, "unit", "units") + " heard, from " +
                       stateFile().string();
    if (skipped > 0) text += "; " + counted(skipped, "line", "lines") + " not understood " + (skipped == 1 ? "was" : "were") + " left out";
    journal("STATE-RESTORED", -1, text);
    notify();
}

void Supervisor::saveState() {
    SavedSupervision saved;
    forEachRow([&saved](const SummaryRow& row) { saved.rows.push_back(row); });
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        saved.heard[u] = heard_[u];
        if (lastAnswerKnown_[u]) saved.lastAnswer[u] = lastAnswerTime_[u];
    }
    rowsChanged_ = false;
    const std::string problem = writeStateFile(stateFile(), saved);
    // Said once per cause; the journal may itself live on the failing disk,
    // the system log still gets it.
    if (problem != stateProblem_ && !problem.empty())
        journal("STATE-NOT-WRITTEN", -1, problem + "; the alarm rows would not survive a restart");
    stateProblem_ = problem;
}

void Supervisor::setUnitNames(const UnitNames& names) {
    names_ = names;
    notify();
}

const std::string& Supervisor::unitName(int unit) const {
    static const std::string none;
    return unit >= 0 && unit < kUnitCount ? names_[static_cast<std::size_t>(unit)] : none;
}

bool Supervisor::lastAnswer(int unit, LocalDateTime& when) const {
    if (unit < 0 || unit >= kUnitCount || !answered_[static_cast<std::size_t>(unit)]) return false;
    when = lastAnswerTime_[static_cast<std::size_t>(unit)];
    return true;
}

void Supervisor::journal(const std::string& event, int unit, const std::string& text, Fold fold,
                         const std::string& sender) {
    if (fold != Fold::Never) {
        const std::int64_t now = nowMs();
        JournalBudget& budget = budgetOf(fold, unit, sender);
        flushFolded(budget, fold, unit, sender, now);
        if (budget.written >= kJournalLinesPerMinute) {
            ++budget.folded;
            return;
        }
        if (budget.written == 0) budget.windowStart = now;
        ++budget.written;
    }
    writeJournal({station_.clock.now(), event, unit, text});
}

Supervisor::JournalBudget& Supervisor::budgetOf(Fold fold, int unit, const std::string& sender) {
    if (fold == Fold::Alarm) return alarmBudgets_[static_cast<std::size_t>(unit)];
    if (fold == Fold::NoAnswer) return noAnswerBudgets_[static_cast<std::size_t>(unit)];
    for (SenderBudget& known : senderBudgets_)
        if (known.sender == sender) return known.budget;
    if (senderBudgets_.size() >= kMaxFoldedSenders) return otherSenders_;
    senderBudgets_.push_back({sender, {}});
    return senderBudgets_.back().budget;
}

bool Supervisor::flushFolded(JournalBudget& budget, Fold fold, int unit, const std::string& sender,
                             std::int64_t now) {
    if (budget.written == 0) return true;
    if (now - budget.windowStart < kJournalWindowMs) return false;
    const long folded = budget.folded;
    budget = JournalBudget{};
    if (folded == 0) return true;
    std::string what;
    switch (fold) {
    case Fold::Alarm: what = "ALARM-ON/ALARM-OFF/ALARM-LINE from unit " + twoDigitText(unit); break;
    case Fold::NoAnswer: what = "NO-ANSWER/ANSWERING from unit " + twoDigitText(unit); break;
    case Fold::RefusedCommand:
        what = "refused SITE-COMMAND from " +
               (&budget == &otherSenders_ ? "senders past the first " + std::to_string(kMaxFoldedSenders)
                                          : sender);
        break;
    case Fold::Never: break;
    }
    writeJournal({station_.clock.now(), "FOLDED", unit,
                  std::to_string(folded) + " more events within a minute not written one by one: " + what});
    return true;
}

void Supervisor::flushAllFolded(std::int64_t now) {
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        flushFolded(alarmBudgets_[u], Fold::Alarm, unit, {}, now);
        flushFolded(noAnswerBudgets_[u], Fold::NoAnswer, unit, {}, now);
    }
    // A sender whose minute is over gives its place up, so that the table
    // holds only those sending now.
    std::erase_if(senderBudgets_, [&](SenderBudget& known) {
        return flushFolded(known.budget, Fold::RefusedCommand, -1, known.sender, now);
    });
    flushFolded(otherSenders_, Fold::RefusedCommand, -1, {}, now);
}

void Supervisor::writeJournal(const JournalEntry& entry) {
    journalFiles_.append(entry, station_.clock.now());
    if (systemLog_ != nullptr) systemLog_->write(entry);
    sinks_.tell([&](JournalSink& sink) { sink.write(entry); });
}

void Supervisor::notify() {
    // The file holds the rows and the units heard: a change of anything else
    // (a silence, the names) leaves it as it is.
    if (restored_ && rowsChanged_) saveState();
    observers_.tell([](SupervisionObserver& o) { o.rowsChanged(); });
}

}  // namespace corvanta
