#pragma once
// One search or activity count at a time on a thread of its own, for a
// window that must never wait for the disk. The thread hands what it finds
// over under a lock; the window takes it in batches when it likes. Starting
// again or destroying the runner cancels the work under way; a thread still
// inside a read is left to end on its own with the state it shares.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "history/activity.h"
#include "history/history_search.h"

namespace corvanta {

// Rows a window keeps, and the text they may hold between them: past either,
// rows are counted, not kept, so memory stays bounded whatever matches.
inline constexpr long kKeptHistoryRows = 100'000;
inline constexpr std::size_t kKeptHistoryTextBytes = 48u << 20;

struct HistoryBatch {
    std::vector<HistoryRow> rows;  // kept rows found since the last take
    long found = 0;                // all rows found so far
    long kept = 0;                 // rows kept so far
    long done = 0;                 // days done
    long total = 0;
    bool finished = false;
    HistoryOutcome outcome;                // once finished
    std::optional<ActivityGrid> activity;  // once a count has finished
};

class HistoryRunner {
public:
    HistoryRunner() = default;
    ~HistoryRunner();
    HistoryRunner(const HistoryRunner&) = delete;
    HistoryRunner& operator=(const HistoryRunner&) = delete;

    void startSearch(const std::filesystem::path& logFolder, const HistoryQuery& query);
    void startCount(const std::filesystem::path& logFolder, DayNumber from, DayNumber to, ActivityMeasure measure);
    // Asks the work under way to stop; it finishes at its next look.
    void cancel();
    bool running() const;
    // At most maxRows of the rows that arrived since the last take;
    // finished once the work is over and every kept row has been taken.
    HistoryBatch take(std::size_t maxRows = SIZE_MAX);

private:
    struct Shared;
    std::shared_ptr<Shared> begin();
    std::shared_ptr<Shared> shared_;
};

}  // namespace corvanta
