#include "history/day_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "history/line_scan.h"
#include "monitor/line_times.h"

namespace corvanta {

DayLines readTimedLines(const std::filesystem::path& logFile, std::uint64_t upTo, std::size_t maxLines,
                        std::size_t maxBytes, const std::atomic<bool>& cancel) {
    DayLines result;
    int fd = -1;
    do fd = ::open(logFile.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOENT) {
            result.ok = false;
            result.error = std::strerror(errno);
        }
        return result;
    }
    LineTimeReader times(lineTimesFile(logFile));
    std::vector<char> block;
    std::size_t bytes = 0;
    const ScanResult scan = scanLinesAt(
        fd, block, {},
        [&](long, std::uint64_t offset, std::string_view line) {
            // A line that ends past upTo arrived after the cut; it comes
            // to the window on its own.
            if (offset + line.size() > upTo) return;
            result.lines.push_back({std::string(line), std::string(times.timeOf(offset, line))});
            bytes += line.size();
            while (!result.lines.empty() && (result.lines.size() > maxLines || bytes > maxBytes)) {
                bytes -= result.lines.front().text.size();
                result.lines.pop_front();
                ++result.dropped;
            }
        },
        cancel);
    ::close(fd);
    if (!scan.ok) {
        result.ok = false;
        result.error = scan.error;
    }
    return result;
}

}  // namespace corvanta
