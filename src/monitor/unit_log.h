#pragma once
// Unit log files: <log folder>/<MM-DD-YYYY>/AddressNN.txt, one line per
// released line, bytes as received, each line ended by CR LF. Other programs
// read these files; every line is opened, written and closed on its own, and
// a file only ever holds whole lines.
#include <filesystem>
#include <string>

#include "protocol/station.h"

namespace corvanta {

// MM-DD-YYYY, whatever the regional settings.
std::string dateText(const LocalDateTime& when);
// HH:MM:SS on the 24-hour clock.
std::string timeText(const LocalDateTime& when);

std::filesystem::path dayFolder(const Station& station, const std::string& date);
std::filesystem::path logFilePath(const Station& station, const std::string& date,
                                  const std::string& addressText);

// At start-up: the log folder, today's day folder and logDate.
void createLogFolders(Station& station);
// At each poll tick: on a new date, the new day folder is created. The units'
// pending text is left alone: an unfinished line goes to the file of the day
// it completes.
void checkDayChange(Station& station);
// Appends line + CR LF to the unit's file of today, making the day folder
// again when it is missing. The unit's lines that could not be written yet go
// first; when the file still cannot be written the line waits behind them
// (SessionState::unwrittenLog) and the shell is told why.
void appendLogLine(Station& station, const std::string& addressText, const std::string& line);
// The same for the log file of date.
void appendLogLineOn(Station& station, const std::string& date, const std::string& addressText,
                     const std::string& line);
// The complete lines in unit's pending text go to its log file and its live
// window, in order, each acting on its first escape group as any release does;
// the unfinished rest stays pending.
void releaseWholeLines(Station& station, int unit);
// Writes the lines that are waiting, in order, as far as the files take them.
void retryUnwrittenLogLines(Station& station);
// Before the program ends, whatever the way: every unit's complete pending
// lines are released and the lines waiting for their file are tried once
// more. Call it while the shell and the unit windows still exist.
void releasePendingLines(Station& station);

}  // namespace corvanta
