#pragma once
#include <string>

#include "protocol/station.h"

namespace corvanta {

// One received character in poll mode: reassembles reply frames, colours the
// unit, collects its text and releases at most one line per reply.
void receiveReplyChar(Station& station);

enum class ReleaseResult {
    Released,   // a line was cut off the pending text
    Changed,    // the pending text shrank (an LF without CR dropped) but no line left
    Unchanged,  // no line end yet, or an unfinished escape group
};

// One pass over unit's pending text: acts on its first escape group and cuts
// off the text before the first line end into line.
ReleaseResult takeOneLine(Station& station, int unit, std::string& line);

// Cuts an escape group that the text ends before it is complete (ESC and
// fewer than three characters) off pending and returns it; empty if none.
std::string takeUnfinishedGroup(std::string& pending);

// A released line goes to the unit's log file of the day and its live window.
void releaseLine(Station& station, int unit, const std::string& addressText,
                 const std::string& line);

// Appends line to unit's live window when it is open.
void appendUnitWindowLine(Station& station, int unit, const std::string& line);

}  // namespace corvanta
