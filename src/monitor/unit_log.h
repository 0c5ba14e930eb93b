#pragma once
// Unit log files: <log folder>/<MM-DD-YYYY>/AddressNN.txt, one line per
// released line, bytes as received, each line ended by CR LF. Other programs
// read these files; every line is opened, written and closed on its own.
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
// At each poll tick: on a new date, the old day's complete pending lines are
// written to the old day's files and the units' live windows, the unfinished
// rest is dropped, and the new day folder is created.
void checkDayChange(Station& station);
// Appends line + CR LF to the unit's file of today, making the day folder
// again when it is missing; a failure loses only this line.
void appendLogLine(Station& station, const std::string& addressText, const std::string& line);

}  // namespace corvanta
