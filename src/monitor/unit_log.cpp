#include "monitor/unit_log.h"

#include <cstdio>
#include <system_error>

#include "monitor/receiver.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

void createFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

void appendLogLineOn(const Station& station, const std::string& date,
                     const std::string& addressText, const std::string& line) {
    const auto path = logFilePath(station, date, addressText);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        // The day folder is gone (deleted by hand, or a line came in after
        // midnight before the poll tick that starts the new day): make it
        // again rather than lose the line.
        createFolder(path.parent_path());
        file = std::fopen(path.c_str(), "ab");
        if (file == nullptr) return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    std::fclose(file);
}

std::string twoDigits(int n) { return twoDigitText(n % 100); }

}  // namespace

std::string dateText(const LocalDateTime& when) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", when.month % 100, when.day % 100,
                  when.year % 10000);
    return text;
}

std::string timeText(const LocalDateTime& when) {
    return twoDigits(when.hour) + ":" + twoDigits(when.minute) + ":" + twoDigits(when.second);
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
}

void checkDayChange(Station& station) {
    auto& s = station.state;
    const std::string today = dateText(station.clock.now());
    if (today == s.logDate) return;
    // Whole lines a unit already sent belong to the day they came in; only the
    // unfinished rest of each unit's text is dropped, an unfinished escape
    // group at its end included (it must not hold back the lines before it).
    std::string line;
    for (int unit = 0; unit < kUnitCount; ++unit) {
        auto& pending = s.unitPending[unit];
        if (pending.empty()) continue;
        const std::string address = twoDigitText(unit);
        takeUnfinishedGroup(pending);
        for (auto result = takeOneLine(station, unit, line); result != ReleaseResult::Unchanged;
             result = takeOneLine(station, unit, line)) {
            if (result != ReleaseResult::Released) continue;
            appendLogLineOn(station, s.logDate, address, line);
            appendUnitWindowLine(station, unit, line);
        }
        pending.clear();
    }
    createFolder(dayFolder(station, today));
    s.logDate = today;
}

void appendLogLine(Station& station, const std::string& addressText, const std::string& line) {
    appendLogLineOn(station, dateText(station.clock.now()), addressText, line);
}

}  // namespace corvanta
