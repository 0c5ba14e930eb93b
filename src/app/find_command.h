#pragma once
// corvanta --find: the History window's search for scripts and scheduled
// exports. The CSV goes to standard output; no window is opened and no
// display is needed.
#include <cstdio>
#include <filesystem>
#include <string>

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

// Exit status: 0 with rows, 1 with none, 2 on bad input (the message names the option).
int runFind(const FindOptions& options, const std::filesystem::path& logFolder, std::FILE* out, std::FILE* err);

}  // namespace corvanta
