#include "station/change_outbox.h"

#include <algorithm>
#include <utility>

namespace corvanta {

template <typename Change>
void ChangeOutbox::record(Change change, bool wake) {
    bool wakeNow = false;
    {
        std::lock_guard lock(mutex_);
        change();
        // exchange sets waiting_ and returns its old value, so only the first waking change after
        // a take wakes; a change with wake false leaves waiting_ as it was.
        if (wake) wakeNow = !std::exchange(waiting_, true);
    }
    // wake_ is called after the lock is released, so the callback never runs while mutex_ is held.
    if (wakeNow && wake_) wake_();
}

StationChanges ChangeOutbox::take() {
    StationChanges taken;
    std::lock_guard lock(mutex_);
    // The swap leaves pending_ default-built: every optional empty, every bitset clear, every line
    // queue empty.
    std::swap(taken, pending_);
    // The screen goes only with changed cells: a poll reply changes none.
    if (taken.cellChanged.any()) taken.screen = screen_;
    // From here the next waking record wakes the windows again.
    waiting_ = false;
    return taken;
}

void ChangeOutbox::forgetShownColours() {
    std::lock_guard lock(mutex_);
    shownColour_.fill(std::nullopt);
}

void ChangeOutbox::watch(Supervisor& supervisor) {
    // Dropping any earlier subscription first keeps one observer however often watch is called.
    unwatch();
    // emplace builds the observer inside alarmWatch_, so the subscribed address stays valid until
    // unwatch resets it.
    supervisor.subscribe(alarmWatch_.emplace(*this, supervisor));
    // The current rows go out at once instead of on the next change.
    publishAlarms(supervisor);
}

void ChangeOutbox::unwatch() {
    if (!alarmWatch_) return;
    alarmWatch_->supervisor.unsubscribe(*alarmWatch_);
    alarmWatch_.reset();
}

void ChangeOutbox::AlarmWatch::unitAnswered(int unit, const LocalDateTime& when) {
    if (unit < 0 || unit >= kUnitCount) return;
    // Only a tooltip shows it: it goes with the next change that wakes the windows.
    outbox.record([&] {
        outbox.pending_.answered.set(static_cast<std::size_t>(unit));
        outbox.pending_.lastAnswer[static_cast<std::size_t>(unit)] = when;
    }, false);
}

void ChangeOutbox::publishAlarms(const Supervisor& supervisor) {
    AlarmView view;
    view.rows = supervisor.rows();
    view.active = supervisor.activeCount();
    view.unacknowledged = supervisor.unacknowledgedCount();
    view.countText = supervisor.countText();
    view.names = supervisor.unitNames();
    for (int unit = 0; unit < kUnitCount; ++unit)
        view.unheard[static_cast<std::size_t>(unit)] = supervisor.unheardOnLine(unit);
    record([&] {
        supervised_ = std::move(view);
        pending_.alarms = shownAlarms();
    });
}

void ChangeOutbox::setStandInRow(std::optional<SummaryRow> row) {
    record([&] {
        standIn_ = std::move(row);
        pending_.alarms = shownAlarms();
    });
}

AlarmView ChangeOutbox::shownAlarms() const {
    AlarmView view = supervised_;
    if (!standIn_) return view;
    // One row per kind, as the supervision keeps them: an active one of its
    // own stands; a returned one (to acknowledge still) is raised again.
    const auto same = std::find_if(view.rows.begin(), view.rows.end(), [this](const SummaryRow& row) {
        return row.kind == standIn_->kind && row.unit == standIn_->unit;
    });
    // A matching row that is still active is already counted, so the view stands as it is.
    if (same != view.rows.end() && same->state != RowState::ReturnedUnacknowledged) return view;
    if (same != view.rows.end()) {
        // The returned row was already unacknowledged, so only active grows.
        view.rows.erase(same);
    } else {
        // A new row adds to both counts: active 2 and unacknowledged 3 become 3 and 4.
        ++view.unacknowledged;
    }
    ++view.active;
    // Unacknowledged and the newest: first.
    view.rows.insert(view.rows.begin(), *standIn_);
    view.countText = alarmCountText(view.active, view.unacknowledged);
    return view;
}

void ChangeOutbox::setUnitIndicator(int unit, IndicatorColour colour) {
    if (unit < 0 || unit >= kUnitCount) return;
    const auto u = static_cast<std::size_t>(unit);
    {
        std::lock_guard lock(mutex_);
        // An unchanged colour returns here before anything is recorded or woken; after
        // forgetShownColours every unit's next colour passes.
        if (shownColour_[u] == colour) return;
        shownColour_[u] = colour;
    }
    record([&] {
        pending_.indicators[u] = colour;
        // indicators keeps only the last colour; indicatorChanged tells which entries take should
        // heed.
        pending_.indicatorChanged.set(u);
    });
}

void ChangeOutbox::setConnectionPanel(const std::string& text) {
    record([&] { pending_.connectionPanel = text; });
}

void ChangeOutbox::setLogProblem(const std::string& text) {
    record([&] { pending_.logProblem = text; });
}

void ChangeOutbox::setPollingPaused(const std::string& text) {
    record([&] { pending_.pollingPaused = text; });
}

void ChangeOutbox::setSitePanel(const std::string& text) {
    record([&] { pending_.sitePanel = text; });
}

void ChangeOutbox::showMessage(const std::string& title, const std::string& text) {
    record([&] {
        auto& messages = pending_.messages;
        // With 16 waiting, a 17th drops the oldest: messages 2 to 17 remain and messagesDropped is
        // 1.
        if (messages.size() == kMaxWaitingMessages) {
            messages.erase(messages.begin());
            ++pending_.messagesDropped;
        }
        messages.push_back({title, text});
    });
}

void ChangeOutbox::showMain() {
    record([&] { pending_.showMain = true; });
}

void ChangeOutbox::sessionChanged() {
    if (state_ == nullptr) return;
    // The session is copied on the calling thread, so the lambda reads nothing of state_ under the
    // lock.
    const SessionView view{state_->settingsConfirmed, state_->range64, state_->portOpenFailed,
                           state_->settingsConfirmations};
    record([&] { pending_.session = view; });
}

void ChangeOutbox::showRemoteKeyboard() {
    // The model is recorded first, so it never arrives after the show.
    remoteKeyboardChanged();
    record([&] { pending_.remoteShown = true; });
}

void ChangeOutbox::hideRemoteKeyboard() {
    record([&] { pending_.remoteShown = false; });
}

void ChangeOutbox::remoteKeyboardChanged() {
    if (state_ == nullptr) return;
    const RemoteKeyboardModel model = state_->remote;
    record([&] { pending_.remote = model; });
}

void ChangeOutbox::remoteCellChanged(int row, int col) {
    if (state_ == nullptr) return;
    const RemoteScreen& screen = state_->remoteScreen;
    // Row 0 stands for the whole screen: all of it is copied and every cell marked.
    if (row == 0) {
        record([&] {
            screen_ = screen;
            pending_.cellChanged.set();
        });
        return;
    }
    if (row < 1 || row > RemoteScreen::kRows || col < 0 || col >= RemoteScreen::kColumns) return;
    record([&] {
        screen_.cell(row, col) = screen.cell(row, col);
        // Row 1, column 0 is bit 0; row 2, column 0 is bit kColumns.
        pending_.cellChanged.set(static_cast<std::size_t>((row - 1) * RemoteScreen::kColumns + col));
    });
}

void ChangeOutbox::showClockDialog() {
    // As for the remote keyboard, the dialog's model goes out before the show.
    clockDialogChanged();
    record([&] { pending_.showClock = true; });
}

void ChangeOutbox::clockDialogChanged() {
    if (state_ == nullptr) return;
    const ClockDialogModel model = state_->clock;
    record([&] { pending_.clock = model; });
}

void ChangeOutbox::LineWindow::appendLine(const std::string& line) {
    outbox->record([&] {
        auto& waiting = outbox->pending_.lines[static_cast<std::size_t>(unit)];
        // Past the cap the oldest waiting line goes and the unit's drop count grows by one.
        if (waiting.size() == kMaxWaitingWindowLines) {
            waiting.pop_front();
            ++outbox->pending_.linesDropped[static_cast<std::size_t>(unit)];
        }
        waiting.push_back(line);
    });
}

}  // namespace corvanta
