/*
 * Searches a folder of unit logs and daily event journals, day by day, for lines matching a query,
 * passing each hit to a callback and collecting the files it could not use. For each day, Search
 * lists the MM-DD-YYYY folder and scans the AddressNN.txt of each chosen unit, then reads
 * Events/YYYY-MM-DD.txt. LineMatcher decides which lines a scan may skip to and which still need
 * the regular expression. The cancel flag is checked before each day, between units and inside
 * scans. The helpers below rebuild a row's file path, summarise problems and find the earliest day
 * on disk.
 */
#include "history/history_search.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <array>
#include <memory>
#include <optional>
#include <span>

#include "history/line_scan.h"
#include "monitor/line_times.h"
#include "history/history_regex.h"
#include "protocol/frames.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalFolder = "Events";

// Which lines match: a plain text by skip search, a regular expression line
// by line. A pattern without any special character is searched as plain
// text; otherwise only the lines holding one of the texts every match needs
// (found by the skip search) go through the expression.
class LineMatcher {
public:
    explicit LineMatcher(const HistoryQuery& query) {
        // A pattern without any of these characters is searched as plain text, so RE2 is never run
        // for it.
        static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
        const bool plain = !query.regex || query.text.find_first_of(kSpecial) == std::string::npos;
        if (plain) {
            // An empty text adds no finder and marks every line as matching.
            if (!query.text.empty()) finders_.emplace_back(query.text);
            everyLine_ = query.text.empty();
            return;
        }
        regex_ = compileHistoryRegex(query.text);
        // The texts of an alternative are looked for in one pass.
        if (!regex_.literals.empty()) finders_.emplace_back(regex_.literals);
        // Without literals, every line is visited and tried against the expression.
        everyLine_ = finders_.empty();
    }
    // The texts a scan may skip to; none when every line must be visited.
    std::span<const FoldedFinder> skipFinders() const {
        // An empty span makes the scan visit every line.
        return everyLine_ ? std::span<const FoldedFinder>() : std::span<const FoldedFinder>(finders_);
    }
    // Whether a line the scan visited still has to be matched.
    bool checksVisited() const { return regex_.regex != nullptr || everyLine_; }
    bool matches(std::string_view line) const {
        if (regex_.regex) return regex_.matches(line);
        // Journal lines come here without a skip search, so plain text is checked with the first
        // finder; no finder means every line matches.
        return finders_.empty() || finders_.front().contains(line);
    }

private:
    std::vector<FoldedFinder> finders_;
    HistoryRegex regex_;
    bool everyLine_ = false;
};

// AddressNN.txt with NN 00..63: the unit; else -1.
int unitOfLogName(std::string_view name) {
    // The name must be exactly "Address", two characters and ".txt", which is 13 characters.
    if (name.size() != 13 || name.substr(0, 7) != "Address" || name.substr(9) != ".txt") return -1;
    const int unit = addressNumber(name.substr(7, 2));
    // Numbers at or above kUnitCount are refused.
    return unit < kUnitCount ? unit : -1;
}

struct JournalLine {
    std::string_view stamp;  // YYYY-MM-DD HH:MM:SS
    std::string_view rest;   // EVENT unit NN[: text] or EVENT line[: text]
    int unit = -1;
};

bool parseJournalLine(std::string_view line, JournalLine& out) {
    // The line needs a 19-character stamp, a space and at least one more character, as in
    // "2024-03-01 12:00:00 ALARM unit 05: text".
    if (line.size() < 21 || line[4] != '-' || line[7] != '-' || line[10] != ' ' || line[13] != ':' ||
        line[16] != ':' || line[19] != ' ')
        return false;
    out.stamp = line.substr(0, 19);
    out.rest = line.substr(20);
    const auto space = out.rest.find(' ');
    // The first word of the rest is the event kind; a line without one, or without a word after
    // it, is refused.
    if (space == 0 || space == std::string_view::npos) return false;
    const std::string_view who = out.rest.substr(space + 1);
    // Accepts "line" alone or followed by a colon, so "lines" is refused.
    if (who.substr(0, 4) == "line" && (who.size() == 4 || who[4] == ':')) {
        out.unit = -1;
        return true;
    }
    // The unit needs exactly two characters after "unit ", so "unit 5" is refused.
    if (who.size() >= 7 && who.substr(0, 5) == "unit " && (who.size() == 7 || who[7] == ':')) {
        out.unit = addressNumber(who.substr(5, 2));
        return out.unit >= 0 && out.unit < kUnitCount;
    }
    return false;
}

class Search {
public:
    // The members are references, so a Search must not outlive its arguments; searchHistory builds
    // and runs it in one expression.
    Search(const fs::path& folder, const HistoryQuery& query, const HistoryCallbacks& callbacks,
           const std::atomic<bool>& cancel)
        : folder_(folder), query_(query), callbacks_(callbacks), cancel_(cancel), matcher_(query) {}

    HistoryOutcome run() {
        // When to is before from, no day runs and total is at most 0.
        const long total = static_cast<long>(query_.to) - query_.from + 1;
        for (DayNumber day = query_.from; day <= query_.to; ++day) {
            // A cancelled search stops before the next day and reports no progress for it.
            if (cancelled()) break;
            if (query_.sources != HistorySources::Events) searchLogs(day);
            if (query_.sources != HistorySources::Lines) searchJournal(day);
            if (callbacks_.progress) callbacks_.progress(static_cast<long>(day) - query_.from + 1, total);
        }
        // The flag is read again, so a cancel during the last day is still reported.
        outcome_.cancelled = cancelled();
        return std::move(outcome_);
    }

private:
    // Relaxed order is enough because the flag orders no other data.
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }

    void emit(HistoryRow&& row) {
        // Every match is counted, even without a row callback.
        ++outcome_.rows;
        if (callbacks_.row) callbacks_.row(std::move(row));
    }

    void searchLogs(DayNumber day) {
        const fs::path dayFolder = folder_ / dayFolderName(day);
        std::error_code error;
        fs::directory_iterator entries(dayFolder, error);
        if (error) {
            // A missing folder is a missing day; any other error makes the folder unreadable.
            if (error == std::errc::no_such_file_or_directory) outcome_.missingDays.add(isoDayText(day));
            else outcome_.unreadable.add(dayFolder.string() + ": " + error.message());
            return;
        }
        std::array<bool, kUnitCount> present{};
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            const std::string name = entry.path().filename().string();
            // Time files are skipped before the name check, so they are not reported as non-logs.
            if (isLineTimesName(name)) continue;  // the arrival times beside a log
            const int unit = unitOfLogName(name);
            // The kind comes with the listing where the system gives it;
            // a link is followed.
            std::error_code kind;
            // Names that are not unit logs and entries that are not regular files are reported,
            // not searched.
            if (unit < 0 || !entry.is_regular_file(kind)) {
                outcome_.notLogs.add(entry.path().string());
                continue;
            }
            // Only units both on disk and chosen are marked, so a chosen unit with no file adds no
            // problem.
            present[static_cast<std::size_t>(unit)] = query_.units[static_cast<std::size_t>(unit)];
        }
        // Units are searched in ascending order, whatever order the listing gave.
        for (int unit = 0; unit < kUnitCount && !cancelled(); ++unit)
            if (present[static_cast<std::size_t>(unit)]) searchLog(day, unit, dayFolder);
    }

    void searchLog(DayNumber day, int unit, const fs::path& dayFolder) {
        char name[16];
        // The name is rebuilt in the same form unitOfLogName accepts.
        std::snprintf(name, sizeof name, "Address%02d.txt", unit);
        const fs::path path = dayFolder / name;
        ReadOnlyFile file(path);
        if (!file.isOpen()) {
            outcome_.unreadable.add(path.string() + ": " + file.error());
            return;
        }
        // The times are read only for a file with a row, and only forward.
        std::optional<LineTimeReader> times;
        const ScanResult scan = scanLinesAt(
            file, block_, matcher_.skipFinders(),
            [&](long number, std::uint64_t offset, std::string_view line) {
                // Lines admitted by the skip search may still fail the expression.
                if (matcher_.checksVisited() && !matcher_.matches(line)) return;
                if (!times) times.emplace(lineTimesFile(path));
                HistoryRow row;
                row.day = day;
                row.time.assign(times->timeOf(offset, line));
                row.unit = unit;
                row.source = HistorySource::Log;
                row.line = number;
                row.text.assign(line);
                emit(std::move(row));
            },
            cancel_);
        noteScan(path, scan);
    }

    void searchJournal(DayNumber day) {
        const fs::path path = journalFile(folder_, day);
        ReadOnlyFile file(path);
        if (!file.isOpen()) {
            // A day without events has no journal file.
            if (!file.missing()) outcome_.unreadable.add(path.string() + ": " + file.error());
            return;
        }
        bool strange = false;
        const ScanResult scan = scanLines(
            file, block_, nullptr,
            [&](long number, std::string_view line) {
                JournalLine parsed;
                if (!parseJournalLine(line, parsed)) {
                    // Blank lines are allowed; any other malformed line marks the whole file once.
                    if (!line.empty()) strange = true;
                    return;
                }
                // Events of the whole line (unit -1) are shown only when every unit is chosen.
                if (parsed.unit < 0 ? !query_.allUnits : !query_.units[static_cast<std::size_t>(parsed.unit)]) return;
                // Only the text after the stamp is matched, so the stamp itself never makes a hit.
                if (!matcher_.matches(parsed.rest)) return;
                HistoryRow row;
                row.day = day;
                row.time = rfc3339FromStamp(parsed.stamp);
                row.unit = parsed.unit;
                row.source = HistorySource::Event;
                row.line = number;
                row.text.assign(parsed.rest);
                emit(std::move(row));
            },
            cancel_);
        // Reported once per file, after the scan.
        if (strange) outcome_.notLogs.add(path.string());
        noteScan(path, scan);
    }

    void noteScan(const fs::path& path, const ScanResult& scan) {
        // A file counts as searched even when its scan failed part way.
        ++outcome_.filesSearched;
        outcome_.bytesSearched += scan.bytes;
        if (!scan.ok) outcome_.unreadable.add(path.string() + ": " + scan.error);
    }

    const fs::path& folder_;
    const HistoryQuery& query_;
    const HistoryCallbacks& callbacks_;
    const std::atomic<bool>& cancel_;
    LineMatcher matcher_;
    // One buffer is reused for every file of the search.
    std::vector<char> block_;
    HistoryOutcome outcome_;
};

void appendNamed(std::string& text, const char* what, const ProblemList& list) {
    // A list with no problems adds nothing, not even a separator.
    if (list.count == 0) return;
    if (!text.empty()) text += "; ";
    text += std::to_string(list.count) + " " + what + ": ";
    for (std::size_t i = 0; i < list.named.size(); ++i) text += (i == 0 ? "" : ", ") + list.named[i];
    // When more were counted than named, ", ..." stands for the rest, as in "7 files not readable:
    // a, b, ...".
    if (list.count > static_cast<long>(list.named.size())) text += ", ...";
}

}  // namespace

void ProblemList::add(std::string name) {
    ++count;
    // The count keeps growing after the list of names is full.
    if (named.size() < kNamedProblems) named.push_back(std::move(name));
}

// Missing days come first, then unreadable files, then non-logs, joined by "; "; the text is empty
// when there are no problems.
std::string problemSummary(const HistoryOutcome& outcome) {
    std::string text;
    appendNamed(text, outcome.missingDays.count == 1 ? "day without a folder" : "days without a folder",
                outcome.missingDays);
    appendNamed(text, outcome.unreadable.count == 1 ? "file not readable" : "files not readable", outcome.unreadable);
    appendNamed(text, outcome.notLogs.count == 1 ? "file not a log" : "files not logs", outcome.notLogs);
    return text;
}

fs::path journalFile(const fs::path& logFolder, DayNumber day) {
    return logFolder / kJournalFolder / (isoDayText(day) + ".txt");
}

fs::path unitLogFile(const fs::path& logFolder, DayNumber day, int unit) {
    char name[16];
    std::snprintf(name, sizeof name, "Address%02d.txt", unit);
    return logFolder / dayFolderName(day) / name;
}

fs::path historyFile(const fs::path& logFolder, const HistoryRow& row) {
    // An event row's file is the day's journal; any other row's file is its unit's log.
    return row.source == HistorySource::Event ? journalFile(logFolder, row.day)
                                              : unitLogFile(logFolder, row.day, row.unit);
}

HistoryOutcome searchHistory(const fs::path& logFolder, const HistoryQuery& query, const HistoryCallbacks& callbacks,
                             const std::atomic<bool>& cancel) {
    return Search(logFolder, query, callbacks, cancel).run();
}

std::optional<DayNumber> earliestHistoryDay(const fs::path& logFolder) {
    std::optional<DayNumber> earliest;
    auto consider = [&earliest](std::optional<DayNumber> day) {
        if (day && (!earliest || *day < *earliest)) earliest = day;
    };
    std::error_code error;
    // Constructed with an error code, the iterator for a missing folder is the end iterator, so
    // the loop does not run.
    for (const auto& entry : fs::directory_iterator(logFolder, error)) {
        const std::string name = entry.path().filename().string();
        // MM-DD-YYYY as YYYY-MM-DD
        if (name.size() == 10 && name[2] == '-' && name[5] == '-')
            consider(parseIsoDay(name.substr(6, 4) + "-" + name.substr(0, 2) + "-" + name.substr(3, 2)).value);
    }
    for (const auto& entry : fs::directory_iterator(logFolder / kJournalFolder, error)) {
        const std::string name = entry.path().filename().string();
        // "2024-03-15.txt" is the 14-character form.
        if (name.size() == 14 && name.substr(10) == ".txt") consider(parseIsoDay(name.substr(0, 10)).value);
    }
    // Nothing when neither folder holds a day.
    return earliest;
}

std::string rfc3339FromStamp(std::string_view stamp) {
    auto field = [stamp](std::size_t at, std::size_t length) {
        int value = 0;
        // Reads digits without checking them, and stops at the end of a short stamp.
        for (std::size_t i = at; i < at + length && i < stamp.size(); ++i) value = value * 10 + (stamp[i] - '0');
        return value;
    };
    std::tm local{};
    local.tm_year = field(0, 4) - 1900;
    local.tm_mon = field(5, 2) - 1;
    local.tm_mday = field(8, 2);
    local.tm_hour = field(11, 2);
    local.tm_min = field(14, 2);
    local.tm_sec = field(17, 2);
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    long offset = 0;
    const std::time_t when = std::mktime(&local);
    // When mktime fails, the offset stays 0 and the text ends in "+00:00".
    if (when != static_cast<std::time_t>(-1)) {
        // mktime left the local time it settled on in `local`; read as if
        // it were UTC, it is ahead of the instant by the zone's offset.
        using namespace std::chrono;
        const sys_days date = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                              day{static_cast<unsigned>(local.tm_mday)};
        const long long asUtc = date.time_since_epoch().count() * 86400LL + local.tm_hour * 3600LL +
                                local.tm_min * 60LL + local.tm_sec;
        // For example, 12:00 local in a zone two hours ahead of UTC is 10:00 UTC, so asUtc - when
        // = 7200 and the text ends "+02:00".
        offset = static_cast<long>(asUtc - static_cast<long long>(when));
    }
    // For example, -19800 seconds gives 330 minutes and "-05:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[40];
    // The precisions read at most 10 and 8 characters, so the stamp need not end in a null; it
    // must hold at least 19 characters.
    std::snprintf(text, sizeof text, "%.10sT%.8s%c%02ld:%02ld", stamp.data(), stamp.data() + 11,
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

}  // namespace corvanta
