#pragma once
// Search over the unit logs (<log folder>/MM-DD-YYYY/AddressNN.txt) and the
// event journal (<log folder>/Events/YYYY-MM-DD.txt). Files are only read,
// in large blocks; a plain text is found with a skip search and only the
// lines around a hit are looked at, so a rare text costs little more than
// reading the files. Results stream out through a callback as they are found.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/history_query.h"

namespace corvanta {

enum class HistorySource { Log, Event };

struct HistoryRow {
    DayNumber day = 0;
    std::string time;     // RFC 3339; empty for a log line whose arrival time is not known
    int unit = -1;        // -1: an event of the line or the station
    HistorySource source = HistorySource::Log;
    long line = 0;        // 1-based, in its file, lines ending at CR LF, LF or CR
    std::string text;     // bytes as the file holds them
};

// The file a row came from.
std::filesystem::path historyFile(const std::filesystem::path& logFolder, const HistoryRow& row);
std::filesystem::path journalFile(const std::filesystem::path& logFolder, DayNumber day);
std::filesystem::path unitLogFile(const std::filesystem::path& logFolder, DayNumber day, int unit);

// What could not be searched. Only the first kNamedProblems of each kind are
// named; all are counted.
inline constexpr std::size_t kNamedProblems = 20;
struct ProblemList {
    long count = 0;
    std::vector<std::string> named;
    void add(std::string name);
};

struct HistoryOutcome {
    long rows = 0;
    long filesSearched = 0;
    std::uint64_t bytesSearched = 0;
    ProblemList missingDays;   // day folders that do not exist (ISO dates)
    ProblemList unreadable;    // files that cannot be opened or read, with the reason
    ProblemList notLogs;       // files in a day folder that are no unit log, journal lines not understood
    bool cancelled = false;
};

// One line summing up what could not be searched; empty when all could.
std::string problemSummary(const HistoryOutcome& outcome);

struct HistoryCallbacks {
    std::function<void(HistoryRow&&)> row;
    // Days done out of all days, after each day.
    std::function<void(long done, long total)> progress;
};

// Searches query's days in order; within a day the unit logs by unit, then
// the journal. cancel is looked at between files and often within them.
HistoryOutcome searchHistory(const std::filesystem::path& logFolder, const HistoryQuery& query,
                             const HistoryCallbacks& callbacks, const std::atomic<bool>& cancel);

// The first day that has a day folder or a journal file, if any.
std::optional<DayNumber> earliestHistoryDay(const std::filesystem::path& logFolder);

// An event's local time stamp (YYYY-MM-DD HH:MM:SS, as the journal writes it)
// as RFC 3339 with the offset the local time zone had then.
std::string rfc3339FromStamp(std::string_view stamp);

}  // namespace corvanta
