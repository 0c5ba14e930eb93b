#pragma once
// A unit's log file of one day read back with the arrival time of each line,
// for the unit's window to show what the unit reported before it opened.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

namespace corvanta {

struct TimedLine {
    std::string text;  // bytes as the file holds them
    std::string time;  // RFC 3339, empty when not known
};

struct DayLines {
    std::deque<TimedLine> lines;  // the last ones, in file order
    long dropped = 0;             // earlier lines left out for the bounds
    bool ok = true;               // false: the file could not be read (a missing file is no fault)
    std::string error;
};

// The lines of logFile in its first upTo bytes, at most maxLines of them
// and maxBytes of their text: past either the earliest go. Stops early when
// cancel is set.
DayLines readTimedLines(const std::filesystem::path& logFile, std::uint64_t upTo, std::size_t maxLines,
                        std::size_t maxBytes, const std::atomic<bool>& cancel);

}  // namespace corvanta
