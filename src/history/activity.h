#pragma once
// How busy each unit was on each day: the alarm-on events of the journal, or
// the lines of its log file.
#include <atomic>
#include <filesystem>
#include <functional>
#include <vector>

#include "history/history_query.h"

namespace corvanta {

enum class ActivityMeasure { AlarmsOn, LogLines };

// The most days one picture covers (ten years); the grid is 64 counts a day.
inline constexpr int kMaxActivityDays = 3660;

struct ActivityGrid {
    DayNumber from = 0;
    int days = 0;
    std::vector<long> counts;  // unit * days + day index
    long at(int unit, int dayIndex) const {
        return counts[static_cast<std::size_t>(unit) * static_cast<std::size_t>(days) + static_cast<std::size_t>(dayIndex)];
    }
    long maximum() const;
};

// Counts from..to (at most kMaxActivityDays days; later days are left out).
// progress(done, total) after each day; stops early when cancel is set.
ActivityGrid countActivity(const std::filesystem::path& logFolder, DayNumber from, DayNumber to,
                           ActivityMeasure measure, const std::atomic<bool>& cancel,
                           const std::function<void(long, long)>& progress = {});

}  // namespace corvanta
