#pragma once
// Where a unit's text becomes lines: its pending text is cut at the line
// ends, the first escape group of each pass is acted on (alarm on, alarm
// off), and every line cut off goes to the unit's log file, its live window
// and whoever watches the station's events, in order.
#include <string>

#include "protocol/station.h"

namespace corvanta {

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
// A released line goes to the unit's log file of the day, its live window and
// whoever watches the station's events.
void releaseLine(Station& station, int unit, const std::string& addressText,
                 const std::string& line);
// Appends line to unit's live window when it is open.
void appendUnitWindowLine(Station& station, int unit, const std::string& line);
// After a reply of the unit ended and its text was added to the pending
// text: every complete line goes, and a text past its bound goes whole.
void releaseReplyLines(Station& station, int unit);
// The complete lines in unit's pending text go to its log file and its live
// window, in order, each acting on its first escape group as any release does;
// the unfinished rest stays pending.
void releaseWholeLines(Station& station, int unit);
// Before the program ends, whatever the way: every unit's complete pending
// lines are released and the lines waiting for their file are tried once
// more. Call it while the shell and the unit windows still exist.
void releasePendingLines(Station& station);

}  // namespace corvanta
