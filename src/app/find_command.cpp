/*
 * Turns the command-line options into a HistoryQuery, refusing bad input with status 2, then
 * checks that the log folder can be listed. It then streams the matching rows from searchHistory
 * to out as CSV. Rows are written into a large buffer that is flushed at least every 100 ms. The
 * exit status comes from whether the writes succeeded, whether any files were unreadable, and how
 * many rows were found.
 */
#include "app/find_command.h"

#include <QDate>
#include <atomic>
#include <chrono>
#include <ctime>
#include <algorithm>
#include <optional>

#include "history/history_csv.h"
#include "history/history_search.h"
#include "platform/standard_output.h"

namespace corvanta {

namespace {

int refuse(std::FILE* err, const char* option, const std::string& message) {
    // Each refusal names the option at fault and points to --help; returning 2 lets runFind hand
    // the result straight back as its exit status.
    std::fprintf(err, "corvanta: %s: %s\nTry 'corvanta --help'.\n", option, message.c_str());
    return 2;
}

DayNumber today() {
    const QDate date = QDate::currentDate();
    return dayNumber({date.year(), date.month(), date.day()});
}

// The folder itself: a missing or closed one is no quiet day.
std::optional<std::string> folderProblem(const std::filesystem::path& logFolder) {
    std::error_code error;
    // Constructing the iterator is enough to learn whether the folder can be opened and listed; no
    // entry is read.
    std::filesystem::directory_iterator entries(logFolder, error);
    if (!error) return std::nullopt;
    return "the log folder " + logFolder.string() + " cannot be read: " + error.message() + ".";
}

}  // namespace

int runFind(const FindOptions& options, const std::filesystem::path& logFolder,
            const std::array<std::string, kUnitCount>& names, std::FILE* out, std::FILE* err) {
    HistoryQuery query;
    const auto text = latin1FromUtf8(options.text);
    if (!text) return refuse(err, "--find", "the text has a character that no log can hold (above U+00FF).");
    query.text = *text;
    query.regex = options.regex;
    query.sources = options.events && options.lines ? HistorySources::Both
                    : options.events               ? HistorySources::Events
                                                   : HistorySources::Lines;
    const auto units = parseUnitList(options.units);
    if (!units.value) return refuse(err, "--units", units.error);
    query.units = *units.value;
    // True only when every one of the kUnitCount flags is set, so a list naming all units counts
    // the same as an empty one.
    query.allUnits = std::count(query.units.begin(), query.units.end(), true) == kUnitCount;
    if (!options.to.empty()) {
        const auto to = parseIsoDay(options.to);
        if (!to.value) return refuse(err, "--to", to.error);
        query.to = *to.value;
    } else {
        query.to = today();
    }
    if (!options.from.empty()) {
        const auto from = parseIsoDay(options.from);
        if (!from.value) return refuse(err, "--from", from.error);
        query.from = *from.value;
    } else {
        // Without --from the search starts at the earliest day the logs hold, never later than the
        // to day: with no history at all, value_or gives the to day, so the range is that single
        // day.
        query.from = std::min(query.to, earliestHistoryDay(logFolder).value_or(query.to));
    }
    if (const auto problem = checkQuery(query))
        return refuse(err, problem->field == QueryProblem::Field::Days ? "--to" : "--find", problem->message);

    if (const auto problem = folderProblem(logFolder)) {
        std::fprintf(err, "corvanta: %s\n", problem->c_str());
        return 2;
    }

    // Set before anything is written to the stream, and alive until the process ends.
    writeBytesAsGiven(out);
    // Static because setvbuf keeps using the buffer for the life of the stream; one MiB holds many
    // rows between flushes.
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::fwrite(csvHeader().data(), 1, csvHeader().size(), out);
    // A stop flag that is never set, so the search always runs to its end.
    const std::atomic<bool> never{false};
    // The first row goes out at once and the rest at least every 100 ms,
    // so a script reading along sees rows while the search goes on.
    using Clock = std::chrono::steady_clock;
    // Starts at the clock's epoch, so the first row's check always passes and that row is flushed
    // at once.
    Clock::time_point flushed{};
    const HistoryOutcome outcome = searchHistory(logFolder, query,
                                                 {[out, &flushed, &names](HistoryRow&& row) {
                                                      const std::string record = csvRecord(row, names);
                                                      std::fwrite(record.data(), 1, record.size(), out);
                                                      const auto now = Clock::now();
                                                      if (now - flushed >= std::chrono::milliseconds(100)) {
                                                          std::fflush(out);
                                                          flushed = now;
                                                      }
                                                  },
                                                  {}},
                                                 never);
    // The final flush pushes out what is left in the buffer; a failure of it or of any earlier
    // write makes the run fail with status 2.
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    const std::string problems = problemSummary(outcome);
    if (!problems.empty()) std::fprintf(err, "corvanta: %s\n", problems.c_str());
    if (!written) {
        std::fprintf(err, "corvanta: the results could not be written to standard output.\n");
        return 2;
    }
    // Checked after the rows have gone out, so a partial result still reaches the reader but ends
    // with status 2.
    if (outcome.unreadable.count > 0) {
        std::fprintf(err, "corvanta: %ld %s could not be read; the rows above are not all there are.\n",
                     outcome.unreadable.count, outcome.unreadable.count == 1 ? "file" : "files");
        return 2;
    }
    return outcome.rows > 0 ? 0 : 1;
}

}  // namespace corvanta
