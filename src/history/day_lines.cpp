/*
 * Reads a unit's day log up to a byte limit, pairing each line with its arrival time from the
 * companion line-times file. Only the newest lines within the line and byte bounds are kept, and a
 * count of those dropped is returned.
 */
#include "history/day_lines.h"

#include <vector>

#include "history/line_scan.h"
#include "monitor/line_times.h"

namespace corvanta {

DayLines readTimedLines(const std::filesystem::path& logFile, std::uint64_t upTo, std::size_t maxLines,
                        std::size_t maxBytes, const std::atomic<bool>& cancel) {
    DayLines result;
    ReadOnlyFile file(logFile);
    // A missing file gives an empty result that is still ok; any other open failure is reported.
    if (!file.isOpen()) {
        if (!file.missing()) {
            result.ok = false;
            result.error = file.error();
        }
        return result;
    }
    LineTimeReader times(lineTimesFile(logFile));
    std::vector<char> block;
    std::size_t bytes = 0;
    const ScanResult scan = scanLinesAt(
        file, block, {},
        [&](long, std::uint64_t offset, std::string_view line) {
            // A line that ends past upTo arrived after the cut; it comes
            // to the window on its own.
            if (offset + line.size() > upTo) return;
            result.lines.push_back({std::string(line), std::string(times.timeOf(offset, line))});
            bytes += line.size();
            // Earliest lines go first: with maxLines 2, a third line pushes out the first and
            // dropped becomes 1. A single line longer than maxBytes is dropped as well.
            while (!result.lines.empty() && (result.lines.size() > maxLines || bytes > maxBytes)) {
                bytes -= result.lines.front().text.size();
                result.lines.pop_front();
                ++result.dropped;
            }
        },
        cancel);
    // A failed scan still returns the lines gathered before the failure.
    if (!scan.ok) {
        result.ok = false;
        result.error = scan.error;
    }
    return result;
}

}  // namespace corvanta
