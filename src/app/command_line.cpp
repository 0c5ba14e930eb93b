#include "app/command_line.h"

#include <string_view>

#include "corvanta_version.h"

namespace corvanta {

namespace {

constexpr const char* kUsage = R"(usage: corvanta [--headless] [--settings FILE] | --help | --version

The operator station for up to 64 field units on one RS-485 line. It starts
with its settings dialog (port, address range, timing).

  --headless       run without windows or display: the port, range and timing
                   come from the settings ([Station] Port=1..16, Range=32|64,
                   Timing=Xp|98/Me); SIGTERM or SIGINT end it, SIGHUP reads
                   [Supervision] again
  --settings FILE  read the settings from FILE instead of the user's
  --help           print this text and exit
  --version        print the version and exit

Settings: $XDG_CONFIG_HOME/Corvanta/Corvanta.conf (~/.config by default):
the device of each port ([Ports] Com1=/dev/ttyUSB0), the log folder
([Logs] Folder=, default ~/Logfiles) and the main window's place.
Logs: <log folder>/MM-DD-YYYY/AddressNN.txt. See corvanta(1).
)";

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, StartOptions& options,
                                     std::FILE* out, std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (argument == "--version") {
            std::fprintf(out, "corvanta %s\n", kVersion);
            return 0;
        }
        if (argument == "--headless") {
            options.headless = true;
            continue;
        }
        if (argument == "--settings") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(err, "corvanta: --settings needs a file\nTry 'corvanta --help'.\n");
                return 2;
            }
            options.settingsFile = argv[++i];
            continue;
        }
        // An X session manager restores the programs of the last session with
        // "-session ID"; Qt reads it, and a refusal would lose the station at
        // the operator's next login.
        if (argument == "-session" && i + 1 < argc) {
            ++i;
            continue;
        }
        std::fprintf(err, "corvanta: unknown argument '%s'\nTry 'corvanta --help'.\n", argv[i]);
        return 2;
    }
    return std::nullopt;
}

}  // namespace corvanta
