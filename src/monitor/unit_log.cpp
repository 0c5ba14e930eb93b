#include "monitor/unit_log.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "monitor/line_times.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

std::error_code createFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error;
}

std::error_code lastSystemError() {
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// One line and its CR LF in a single append. A write that comes up short (a
// full disk) is cut back to the file's length before it, so that the file only
// ever holds whole lines and the line can be written whole later.
std::error_code writeWholeLine(const std::filesystem::path& path, const std::string& line,
                               std::streamoff* offset = nullptr) {
    std::string record;
    record.reserve(line.size() + 2);
    record.append(line).append("\r\n");

    std::ofstream file;
    file.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: the record goes in one write
    errno = 0;
    file.open(path, std::ios::binary | std::ios::app);
    if (!file.is_open()) return lastSystemError();
    // The length to go back to; a length that cannot be read is never cut to.
    const std::streamoff before = file.rdbuf()->pubseekoff(0, std::ios::end, std::ios::out);
    errno = 0;
    file.write(record.data(), static_cast<std::streamsize>(record.size()));
    if (file.good()) {
        file.close();
        if (offset != nullptr) *offset = before;
        if (!file.fail()) return {};
    }
    const auto error = lastSystemError();
    file.close();
    std::error_code ignored;
    if (before >= 0) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(before), ignored);
    return error;
}

// The line, then its arrival time beside it. The time goes only once the
// line is in its file, and a time that cannot be written is given up: it
// never holds the line back.
std::error_code writeLogLine(const Station& station, const std::string& date, const std::string& addressText,
                             const std::string& line, const std::string& stamp) {
    const auto path = logFilePath(station, date, addressText);
    std::streamoff offset = -1;
    if (auto error = appendWholeLineAt(path, line, &offset)) return error;
    if (offset >= 0 && !stamp.empty())
        writeWholeLine(lineTimesFile(path), timeRecord(static_cast<std::uint64_t>(offset), line, stamp));
    return {};
}

void noteFailure(Station& station, const std::string& date, const std::error_code& error) {
    station.state.unwrittenLog.failure = dayFolder(station, date).string() + ": " + error.message();
}

// Tells the operator while any line waits, and once, that it is over.
void report(Station& station) {
    auto& log = station.state.unwrittenLog;
    std::string text;
    if (log.lines > 0) {
        text = "Log cannot be written to " + log.failure + " (" + std::to_string(log.lines) +
               (log.lines == 1 ? " line" : " lines") + " waiting";
        if (log.lost > 0) text += ", " + std::to_string(log.lost) + " lost";
        text += ")";
    } else {
        log.lost = 0;
        log.failure.clear();
    }
    if (text == log.problem) return;
    const bool wasWritable = log.problem.empty();
    log.problem = std::move(text);
    station.shell.setLogProblem(log.problem);
    if (wasWritable != log.problem.empty()) station.events.logWritable(log.problem.empty(), log.failure);
}

void dropOldest(UnwrittenLog& log) {
    std::deque<UnwrittenLogLine>* oldest = nullptr;
    for (auto& lines : log.units) {
        if (!lines.empty() && (oldest == nullptr || lines.front().sequence < oldest->front().sequence)) {
            oldest = &lines;
        }
    }
    if (oldest == nullptr) return;
    log.bytes -= oldest->front().line.size();
    --log.lines;
    oldest->pop_front();
    ++log.lost;
}

void keepUnwritten(Station& station, int unit, const std::string& date, const std::string& line,
                   const std::string& stamp) {
    auto& log = station.state.unwrittenLog;
    log.units[unit].push_back({date, line, log.nextSequence++, stamp});
    log.bytes += line.size();
    ++log.lines;
    while (log.bytes > kMaxUnwrittenLogBytes) dropOldest(log);
}

// The unit's waiting lines, oldest first; true when none is left.
bool writeUnwritten(Station& station, int unit) {
    auto& log = station.state.unwrittenLog;
    auto& lines = log.units[unit];
    const std::string address = twoDigitText(unit);
    while (!lines.empty()) {
        const auto& front = lines.front();
        if (const auto error = writeLogLine(station, front.date, address, front.line, front.stamp)) {
            noteFailure(station, front.date, error);
            return false;
        }
        log.bytes -= front.line.size();
        --log.lines;
        lines.pop_front();
    }
    return true;
}

}  // namespace

std::error_code appendWholeLine(const std::filesystem::path& file, const std::string& line) {
    return appendWholeLineAt(file, line, nullptr);
}

std::error_code appendWholeLineAt(const std::filesystem::path& file, const std::string& line, std::streamoff* offset) {
    auto error = writeWholeLine(file, line, offset);
    if (error && !std::filesystem::is_directory(file.parent_path())) {
        // The folder is gone (deleted by hand, or a line came in after
        // midnight before the poll tick that starts the new day): make it
        // again rather than hold the line back. A folder that cannot be made
        // is the reason to tell: the file's own failure would only say that
        // the folder is missing.
        if (const auto refused = createFolder(file.parent_path())) return refused;
        error = writeWholeLine(file, line, offset);
    }
    return error;
}

// Every released line goes through here: after the unit's waiting lines, and
// kept behind them when they, or it, cannot be written.
void appendLogLineOn(Station& station, const std::string& date, const std::string& addressText,
                     const std::string& line, const std::string& stamp) {
    const int unit = addressNumber(addressText);
    const bool isUnit = unit >= 0 && unit < kUnitCount;
    if (isUnit && !writeUnwritten(station, unit)) {
        keepUnwritten(station, unit, date, line, stamp);
    } else if (const auto error = writeLogLine(station, date, addressText, line, stamp)) {
        noteFailure(station, date, error);
        if (isUnit) keepUnwritten(station, unit, date, line, stamp);
    }
    report(station);
}

std::string dateText(const LocalDateTime& when) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", when.month % 100, when.day % 100,
                  when.year % 10000);
    return text;
}

std::filesystem::path dayFolder(const Station& station, const std::string& date) {
    return station.logFolder / date;
}

std::filesystem::path logFilePath(const Station& station, const std::string& date,
                                  const std::string& addressText) {
    return dayFolder(station, date) / ("Address" + addressText + ".txt");
}

void createLogFolders(Station& station) {
    const std::string today = dateText(station.clock.now());
    createFolder(station.logFolder);
    createFolder(dayFolder(station, today));
    station.state.logDate = today;
    station.state.logDayChecked = 0;
}

void checkDayChange(Station& station) {
    auto& s = station.state;
    const LocalDateTime now = station.clock.now();
    const std::int32_t day = (now.year * 100 + now.month) * 100 + now.day;
    if (day == s.logDayChecked) return;
    const std::string today = dateText(now);
    if (today == s.logDate) {
        s.logDayChecked = day;
        return;
    }
    // Every unit's pending text stays as it is: whole lines went when their
    // reply ended, and a line unfinished at midnight is logged whole, on the
    // day it completes.
    createFolder(dayFolder(station, today));
    s.logDate = today;
    s.logDayChecked = day;
}

void appendLogLine(Station& station, const std::string& addressText, const std::string& line) {
    const LocalDateTime now = station.clock.now();
    appendLogLineOn(station, dateText(now), addressText, line, arrivalStamp(now));
}

void retryUnwrittenLogLines(Station& station) {
    if (station.state.unwrittenLog.lines == 0) return;
    for (int unit = 0; unit < kUnitCount; ++unit) writeUnwritten(station, unit);
    report(station);
}

}  // namespace corvanta
