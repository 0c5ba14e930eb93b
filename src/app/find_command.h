#pragma once
// corvanta --find: the History window's search for scripts and scheduled
// exports. The CSV goes to standard output; no window is opened and no
// display is needed.
#include <cstdio>
#include <array>
#include <filesystem>
#include <string>

#include "protocol/session_state.h"

namespace corvanta {

struct FindOptions {
    std::string text;
    std::string from;   // YYYY-MM-DD; empty: the first day the logs hold
    std::string to;     // YYYY-MM-DD; empty: today
    std::string units;  // empty: every unit
    bool regex = false;
    bool events = true;
    bool lines = true;
};

// Exit status: 0 with rows, 1 when everything was searched and nothing
// matched, 2 on bad input (the message names the option), on a log folder
// that is missing or cannot be read, and when some files could not be read
// (after the rows that were found; standard error says how many).
// names: each unit's name from [Units], UTF-8, empty for none.
int runFind(const FindOptions& options, const std::filesystem::path& logFolder,
            const std::array<std::string, kUnitCount>& names, std::FILE* out, std::FILE* err);

}  // namespace corvanta
