#pragma once
// The event journal's entries and its files: <log folder>/Events/YYYY-MM-DD.txt,
// one line per entry, each appended whole as the unit logs' lines are.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>

#include "protocol/station.h"

namespace corvanta {

// One journal entry: a local time, the event's name, the unit (-1:
// the line or the station) and a text.
struct JournalEntry {
    LocalDateTime time;
    std::string event;
    int unit;
    std::string text;
};

// Where journal entries go besides the journal files (the system log).
class JournalSink {
public:
    virtual ~JournalSink() = default;
    virtual void write(const JournalEntry& entry) = 0;
};

// Journal lines that wait for their file to be writable again; past it the
// oldest go, counted, and one JOURNAL-LOST entry says how many once a file
// takes lines again.
inline constexpr std::size_t kMaxUnwrittenJournalLines = 10'000;

// "2026-12-13 09:34:13": the one form of the station's own times, in rows,
// journal and tooltips alike.
std::string stampText(const LocalDateTime& when);
// The line a journal file holds for an entry, without its line end.
std::string journalLine(const JournalEntry& entry);

class JournalFiles {
public:
    explicit JournalFiles(std::filesystem::path logFolder) : folder_(std::move(logFolder) / "Events") {}

    // Appends the entry to the file of its day, behind any that still wait.
    // now: when a JOURNAL-LOST entry would be stamped.
    void append(const JournalEntry& entry, const LocalDateTime& now);
    // Writes what waits, in order, as far as the files take it.
    void retry(const LocalDateTime& now);
    bool waiting() const { return !unwritten_.empty(); }

private:
    std::filesystem::path fileOf(const LocalDateTime& day) const;

    std::filesystem::path folder_;
    std::deque<std::pair<std::filesystem::path, std::string>> unwritten_;  // file, line
    long lost_ = 0;
    std::string failure_;  // the folder and the system's reason of the last failed write
};

}  // namespace corvanta
