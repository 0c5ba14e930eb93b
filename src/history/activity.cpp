/*
 * Builds a day-by-unit grid of counts for a range of days, filled one day at a time from either
 * the day's journal or each unit's log file of that day. The grid is sized once from the clamped
 * range, and each count is written through a lambda that uses the same unit * days + index layout
 * as ActivityGrid::at. One read buffer is reused by every scan. Cancelling stops between days and
 * inside a scan, leaving the days not reached at zero.
 */
#include "history/activity.h"

#include <algorithm>
#include <cstdio>

#include "history/history_search.h"
#include "history/line_scan.h"

namespace corvanta {

namespace fs = std::filesystem;

long ActivityGrid::maximum() const {
    return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

ActivityGrid countActivity(const fs::path& logFolder, DayNumber from, DayNumber to, ActivityMeasure measure,
                           const std::atomic<bool>& cancel, const std::function<void(long, long)>& progress) {
    ActivityGrid grid;
    grid.from = from;
    // A reversed range gives zero days; from 100 to 109 gives 10 days.
    grid.days = std::clamp(to - from + 1, 0, kMaxActivityDays);
    grid.counts.assign(static_cast<std::size_t>(kUnitCount) * static_cast<std::size_t>(grid.days), 0);
    std::vector<char> block;
    auto cell = [&grid](int unit, int index) -> long& {
        return grid.counts[static_cast<std::size_t>(unit) * static_cast<std::size_t>(grid.days) +
                           static_cast<std::size_t>(index)];
    };
    // Cancel is checked before each day, so a cancelled count still returns a grid of the full
    // size.
    for (int index = 0; index < grid.days && !cancel.load(std::memory_order_relaxed); ++index) {
        const DayNumber day = from + index;
        if (measure == ActivityMeasure::AlarmsOn) {
            ReadOnlyFile file(journalFile(logFolder, day));
            if (file.isOpen()) {
                scanLines(file, block, nullptr,
                          [&](long, std::string_view line) {
                              // YYYY-MM-DD HH:MM:SS ALARM-ON unit NN
                              static constexpr std::string_view kMark = " ALARM-ON unit ";
                              // The mark must follow the 19-character timestamp, and the length
                              // check makes sure both digits exist: the 15-character mark puts
                              // them at offsets 34 and 35.
                              if (line.size() < 19 + kMark.size() + 2 || line.substr(19, kMark.size()) != kMark)
                                  return;
                              const char tens = line[19 + kMark.size()];
                              const char ones = line[20 + kMark.size()];
                              if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return;
                              const int unit = (tens - '0') * 10 + (ones - '0');
                              // A two-digit number of kUnitCount or more is not a unit and is
                              // skipped.
                              if (unit < kUnitCount) ++cell(unit, index);
                          },
                          cancel);
            }
        } else {
            for (int unit = 0; unit < kUnitCount; ++unit) {
                ReadOnlyFile file(unitLogFile(logFolder, day, unit));
                if (!file.isOpen()) continue;
                // A missing file leaves the count at zero; otherwise the count is the number of
                // lines the scan saw.
                cell(unit, index) = scanLines(file, block, nullptr, [](long, std::string_view) {}, cancel).lines;
            }
        }
        // Progress is reported for every day reached, including days that have no file.
        if (progress) progress(index + 1, grid.days);
    }
    return grid;
}

}  // namespace corvanta
