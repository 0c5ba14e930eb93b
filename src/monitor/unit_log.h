#pragma once
// Unit log files: <log folder>/<MM-DD-YYYY>/AddressNN.txt, one line per
// released line, bytes as received, each line ended by CR LF. Other programs
// read these files; every line is opened, written and closed on its own, and
// a file only ever holds whole lines.
#include <filesystem>
#include <ios>
#include <string>
#include <system_error>

#include "protocol/station.h"

namespace corvanta {

// MM-DD-YYYY, whatever the regional settings.
std::string dateText(const LocalDateTime& when);

std::filesystem::path dayFolder(const Station& station, const std::string& date);
std::filesystem::path logFilePath(const Station& station, const std::string& date,
                                  const std::string& addressText);

// Appends line + CR LF to file in one write, whole or not at all (a short
// write is cut back), making the file's folder when it is missing. Every
// file the station keeps a record in is written this way.
std::error_code appendWholeLine(const std::filesystem::path& file, const std::string& line);
// The same, telling where in the file the line begins.
std::error_code appendWholeLineAt(const std::filesystem::path& file, const std::string& line, std::streamoff* offset);
// At start-up: the log folder, today's day folder and logDate.
void createLogFolders(Station& station);
// At each poll tick: on a new date, the new day folder is created. The units'
// pending text is left alone: an unfinished line goes to the file of the day
// it completes.
void checkDayChange(Station& station);
// Appends line + CR LF to the unit's file of today, making the day folder
// again when it is missing. The unit's lines that could not be written yet go
// first; when the file still cannot be written the line waits behind them
// (SessionState::unwrittenLog) and the shell is told why. Its arrival time
// goes beside it (monitor/line_times.h) once it is written.
void appendLogLine(Station& station, const std::string& addressText, const std::string& line);
// The same for the log file of date, the line having arrived at stamp
// (arrivalStamp; empty: no time is kept for it).
void appendLogLineOn(Station& station, const std::string& date, const std::string& addressText,
                     const std::string& line, const std::string& stamp);
// Writes the lines that are waiting, in order, as far as the files take them.
void retryUnwrittenLogLines(Station& station);

}  // namespace corvanta
