/*
 * Formats journal entries as stamped lines and appends them to one file per day under the Events
 * folder. append queues each line behind those still waiting and then calls retry. retry writes
 * from the front and stops at the first failure, so lines reach their files in the order given.
 * Overflow drops the oldest line and counts it, and one JOURNAL-LOST entry reports the count once
 * the queue empties.
 */
#include "supervision/journal.h"
#include "protocol/counted.h"

#include <cstdio>

#include "monitor/unit_log.h"
#include "protocol/frames.h"

namespace corvanta {

std::string stampText(const LocalDateTime& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    return text;
}

std::string journalLine(const JournalEntry& entry) {
    // Any negative unit reads as "line".
    const std::string unit = entry.unit < 0 ? "line" : "unit " + twoDigitText(entry.unit);
    std::string line = stampText(entry.time) + " " + entry.event + " " + unit;
    if (!entry.text.empty()) line += ": " + entry.text;
    return line;
}

std::filesystem::path JournalFiles::fileOf(const LocalDateTime& day) const {
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d.txt", day.year, day.month, day.day);
    return folder_ / name;
}

void JournalFiles::append(const JournalEntry& entry, const LocalDateTime& now) {
    unwritten_.push_back({fileOf(entry.time), journalLine(entry)});
    // With 10,000 lines waiting, the next one pushes out the oldest and lost_ becomes 1.
    if (unwritten_.size() > kMaxUnwrittenJournalLines) {
        unwritten_.pop_front();
        ++lost_;
    }
    retry(now);
}

void JournalFiles::retry(const LocalDateTime& now) {
    // In order: an entry waits behind the ones that could not be written
    // before it, so the file never shows them out of order.
    while (!unwritten_.empty()) {
        const auto& [file, line] = unwritten_.front();
        if (const auto error = appendWholeLine(file, line)) {
            failure_ = file.parent_path().string() + ": " + error.message();
            return;
        }
        unwritten_.pop_front();
    }
    // Reached only with the queue empty; lost_ is zeroed first, so a failed write of this entry
    // just leaves it waiting.
    if (lost_ > 0) {
        const JournalEntry lost{now, "JOURNAL-LOST", -1,
                                counted(lost_, "entry", "entries") + " could not be written (" + failure_ + ")"};
        lost_ = 0;
        unwritten_.push_back({fileOf(lost.time), journalLine(lost)});
        retry(now);
    }
}

}  // namespace corvanta
