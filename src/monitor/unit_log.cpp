#include "monitor/unit_log.h"

#include <cstdio>
#include <system_error>

#include "monitor/receiver.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

void appendLogLineOn(const Station& station, const std::string& date,
                     const std::string& addressText, const std::string& line) {
    const auto path = logFilePath(station, date, addressText);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    std::fclose(file);
}

void createFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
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
    // unfinished rest of each unit's text is dropped.
    std::string line;
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const std::string address = twoDigitText(unit);
        while (!s.unitPending[unit].empty() &&
               takeOneLine(station, unit, line) == ReleaseResult::Released) {
            appendLogLineOn(station, s.logDate, address, line);
            appendUnitWindowLine(station, unit, line);
        }
        s.unitPending[unit].clear();
    }
    createFolder(dayFolder(station, today));
    s.logDate = today;
}

void appendLogLine(Station& station, const std::string& addressText, const std::string& line) {
    appendLogLineOn(station, dateText(station.clock.now()), addressText, line);
}

}  // namespace corvanta
