#pragma once
// The station's command line. With windows, everything it needs is chosen in
// its settings dialog; --headless takes the same choices from the settings.
// It answers --help and --version before any window system is touched, so
// that both work from a terminal or a package check without a display.
#include <cstdio>
#include <optional>
#include <string>

#include "app/find_command.h"

namespace corvanta {

struct StartOptions {
    bool headless = false;
    std::string settingsFile;  // empty: the user's settings
    bool checkSettings = false;  // --check-settings FILE: what is in force, no window
    bool find = false;         // --find: search the logs, print CSV, no window
    FindOptions findOptions;
};

// The exit status when the command line has been answered (0) or refused (2);
// nothing when the station should start, as options say.
std::optional<int> answerCommandLine(int argc, const char* const* argv, StartOptions& options,
                                     std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace corvanta
