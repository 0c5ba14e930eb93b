/*
 * Runs one history search or activity count at a time on a detached thread. The thread and the
 * window share a Shared block through a shared_ptr, so the thread can outlive the runner or be
 * replaced. The thread adds rows and progress under the block's mutex; take moves rows out, copies
 * the counters and hands over the outcome once. begin cancels earlier work before making a new
 * block, so an old thread writes only to its own block.
 */
#include "history/history_runner.h"

#include <algorithm>
#include <thread>

namespace corvanta {

struct HistoryRunner::Shared {
    // Read by the work without the mutex.
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    HistoryBatch batch;           // guarded by mutex; its rows stay empty
    std::deque<HistoryRow> rows;  // guarded by mutex: kept, not yet taken
    std::size_t keptBytes = 0;    // guarded by mutex
    // Once set, running reports false.
    bool taken = false;           // the finished batch has been taken
};

// Only raises the flag; the thread is not joined and keeps the block alive itself.
HistoryRunner::~HistoryRunner() { cancel(); }

void HistoryRunner::cancel() {
    if (shared_) shared_->cancel = true;
}

bool HistoryRunner::running() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    // Stays true after the work finishes until take has handed over the outcome.
    return !shared_->taken;
}

std::shared_ptr<HistoryRunner::Shared> HistoryRunner::begin() {
    // The old thread sees its own flag and stops; its results go to a block nobody reads.
    cancel();
    shared_ = std::make_shared<Shared>();
    return shared_;
}

void HistoryRunner::startSearch(const std::filesystem::path& logFolder, const HistoryQuery& query) {
    auto shared = begin();
    // The lambda captures shared, the folder and the query by value, so they outlive this call and
    // the runner.
    std::thread([shared, logFolder, query] {
        HistoryCallbacks callbacks;
        callbacks.row = [&shared](HistoryRow&& row) {
            std::lock_guard lock(shared->mutex);
            HistoryBatch& batch = shared->batch;
            ++batch.found;
            // found counts every row; past either limit a row only raises found. For example, the
            // 100,001st row is counted but not kept.
            if (batch.kept >= kKeptHistoryRows || shared->keptBytes + row.text.size() > kKeptHistoryTextBytes) return;
            ++batch.kept;
            shared->keptBytes += row.text.size();
            shared->rows.push_back(std::move(row));
        };
        callbacks.progress = [&shared](long done, long total) {
            std::lock_guard lock(shared->mutex);
            shared->batch.done = done;
            shared->batch.total = total;
        };
        HistoryOutcome outcome = searchHistory(logFolder, query, callbacks, shared->cancel);
        // outcome and finished are set under one lock, so take never sees finished without the
        // outcome.
        std::lock_guard lock(shared->mutex);
        shared->batch.outcome = std::move(outcome);
        shared->batch.finished = true;
    }).detach();
}

void HistoryRunner::startCount(const std::filesystem::path& logFolder, DayNumber from, DayNumber to,
                               ActivityMeasure measure) {
    auto shared = begin();
    std::thread([shared, logFolder, from, to, measure] {
        ActivityGrid grid = countActivity(logFolder, from, to, measure, shared->cancel, [&shared](long done, long total) {
            std::lock_guard lock(shared->mutex);
            shared->batch.done = done;
            shared->batch.total = total;
        });
        std::lock_guard lock(shared->mutex);
        // A count has no outcome of its own; only cancelled is filled, from the flag.
        shared->batch.outcome.cancelled = shared->cancel.load();
        shared->batch.activity = std::move(grid);
        shared->batch.finished = true;
    }).detach();
}

HistoryBatch HistoryRunner::take(std::size_t maxRows) {
    HistoryBatch taken;
    if (!shared_) return taken;
    std::lock_guard lock(shared_->mutex);
    HistoryBatch& batch = shared_->batch;
    auto& rows = shared_->rows;
    // The rows not taken stay queued for the next take.
    const std::size_t count = std::min(maxRows, rows.size());
    taken.rows.assign(std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(count)));
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count));
    taken.found = batch.found;
    taken.kept = batch.kept;
    taken.done = batch.done;
    taken.total = batch.total;
    // Reports finished only once the queue is empty, so a window taking small batches keeps
    // calling until the last row is taken.
    taken.finished = batch.finished && rows.empty();
    // The outcome and grid move out once; later takes carry defaults.
    if (taken.finished && !shared_->taken) {
        shared_->taken = true;
        taken.outcome = std::move(batch.outcome);
        taken.activity = std::move(batch.activity);
    }
    return taken;
}

}  // namespace corvanta
