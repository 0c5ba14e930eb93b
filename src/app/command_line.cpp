/*
 * Turns the station's arguments into StartOptions in one left-to-right pass. --help and --version
 * are answered at once with status 0. Every refusal prints one line and a hint to err and returns
 * 2. The --find family is gathered into findOptions, and the last companion option seen is
 * remembered so that, after the loop, it can be refused if --find never came. Combinations that
 * cannot run together are then refused, and nullopt tells the caller to start as options now say.
 */
#include "app/command_line.h"

#include <string_view>

#include "corvanta_version.h"

namespace corvanta {

namespace {

// Adjacent raw literals are joined at compile time, with the _WIN32 branches choosing each
// platform's paragraphs; the text goes out through fputs, so its percent signs and backslashes
// print as written.
constexpr const char* kUsage = R"(usage: corvanta [--headless] [--settings FILE] | --help | --version
       corvanta --check-settings FILE
       corvanta --find TEXT [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--units 3,7,12-15]
                [--regex] [--events|--lines] [--settings FILE]

The operator station for up to 64 field units on one RS-485 line. It starts
with its settings dialog (port, address range, timing).

)"
#ifdef _WIN32
// What the station is on Windows: its console keys instead of signals, the
// settings in the roaming profile, COM ports by their own names.
R"(  --headless       run without windows or display: the port, range and timing
                   come from the settings ([Station] Port=1..16, Range=32|64,
                   Timing=Xp|98/Me); Ctrl+C, Ctrl+Break or closing its console
                   end it; the settings are read again only at a new start
)"
#else
R"(  --headless       run without windows or display: the port, range and timing
                   come from the settings ([Station] Port=1..16, Range=32|64,
                   Timing=Xp|98/Me); SIGTERM or SIGINT end it, SIGHUP reads
                   [Supervision], [Units] and [Site] again
)"
#endif
R"(  --settings FILE  read the settings from FILE instead of the user's; a FILE
                   that is missing or holds what the station cannot use ends
                   the headless station with exit status 2
  --check-settings FILE
                   read FILE as the station would, print the values in force
                   and every fault (file:line: what), then exit: 0 when the
                   station can start on it, 2 when not
  --find TEXT      print as CSV (day,time,unit,source,line,text,name) the unit
                   log lines and journal events that hold TEXT (any case; ""
                   for every line), then exit; no window, no display. Exit status
                   0 with rows, 1 with none, 2 on bad input
  --from DAY       with --find: the first day, YYYY-MM-DD (default: the first
                   day the logs hold)
  --to DAY         with --find: the last day, YYYY-MM-DD (default: today)
  --units LIST     with --find: the units, such as 3,7,12-15 (default: all)
  --regex          with --find: TEXT is a regular expression
  --events         with --find: only the journal's events
  --lines          with --find: only the unit log lines
  --help           print this text and exit
  --version        print the version and exit

)"
#ifdef _WIN32
R"(Settings: %APPDATA%\Corvanta\Corvanta.ini (a commented example, Corvanta.ini,
is beside the program): the COM port of each port ([Ports] Com1=COM3, default
COM1 for Com1), the log folder ([Logs] Folder=, default C:\Logfiles) and the
main window's place.
Logs: <log folder>\MM-DD-YYYY\AddressNN.txt. See README.txt beside the program.
At a command prompt or in a script, run corvanta.com (what "corvanta" runs
there): it waits for the station and gives its output and exit status.
)"
#else
R"(Settings: $XDG_CONFIG_HOME/Corvanta/Corvanta.conf (~/.config by default):
the device of each port ([Ports] Com1=/dev/ttyUSB0), the log folder
([Logs] Folder=, default ~/Logfiles) and the main window's place.
Logs: <log folder>/MM-DD-YYYY/AddressNN.txt. See corvanta(1).
)"
#endif
    ;
}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, StartOptions& options,
                                     std::FILE* out, std::FILE* err) {
    // Points into argv, which outlives this call, and names the option in the "needs --find"
    // message.
    const char* searchOption = nullptr;  // the last option that belongs to --find
    bool eventsOnly = false;
    bool linesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Returning here skips every later argument, so "corvanta --help --bogus" prints the text
        // and exits 0, while "corvanta --bogus --help" stops at --bogus with status 2.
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
            // An empty next argument counts as missing, as does none at all; otherwise i is
            // advanced past the file name so it is not read as an option.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(err, "corvanta: --settings needs a file\nTry 'corvanta --help'.\n");
                return 2;
            }
            // Both --settings and --check-settings write settingsFile, so when both are given the
            // later one's file wins.
            options.settingsFile = argv[++i];
            continue;
        }
        if (argument == "--check-settings") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(err, "corvanta: --check-settings needs a file\nTry 'corvanta --help'.\n");
                return 2;
            }
            options.checkSettings = true;
            // The file is still read later through settingsFile; this flag only says to print the
            // values in force instead of starting.
            options.settingsFile = argv[++i];
            continue;
        }
        if (argument == "--find" || argument == "--from" || argument == "--to" || argument == "--units") {
            // Unlike --settings, an empty value is accepted here, since --find "" means every
            // line.
            if (i + 1 >= argc) {
                std::fprintf(err, "corvanta: %s needs a value\nTry 'corvanta --help'.\n", argv[i]);
                return 2;
            }
            const std::string value = argv[++i];
            FindOptions& find = options.findOptions;
            if (argument == "--find") {
                options.find = true;
                find.text = value;
            } else if (argument == "--from") {
                find.from = value;
            } else if (argument == "--to") {
                find.to = value;
            } else {
                find.units = value;
            }
            // i already points at the value, so argv[i - 1] is the option itself, e.g. "--units"
            // for "--units 3,7".
            searchOption = argv[i - 1];
            continue;
        }
        if (argument == "--regex" || argument == "--events" || argument == "--lines") {
            FindOptions& find = options.findOptions;
            if (argument == "--regex") find.regex = true;
            else if (argument == "--events") eventsOnly = true;
            else linesOnly = true;
            // These flags take no value, so the option is argv[i] itself.
            searchOption = argv[i];
            continue;
        }
        // An X session manager restores the programs of the last session with
        // "-session ID"; Qt reads it, and a refusal would lose the station at
        // the operator's next login.
        // "-platform NAME" is Qt's too, and the one way to choose the window
        // system under Windows, where Qt does not read QT_QPA_PLATFORM.
        if ((argument == "-session" || argument == "-platform") && i + 1 < argc) {
            // Skips the option's value as well; a -session or -platform with nothing after it
            // falls through to the unknown-argument refusal below.
            ++i;
            continue;
        }
        std::fprintf(err, "corvanta: unknown argument '%s'\nTry 'corvanta --help'.\n", argv[i]);
        return 2;
    }
    // For "--units 3 --regex" without --find, this names --regex, the last of the family given.
    if (searchOption != nullptr && !options.find) {
        std::fprintf(err, "corvanta: %s needs --find\nTry 'corvanta --help'.\n", searchOption);
        return 2;
    }
    // Both together would leave findOptions.events and findOptions.lines false below, a search
    // over nothing.
    if (eventsOnly && linesOnly) {
        std::fprintf(err, "corvanta: --events: give --events or --lines, not both (neither searches both)\n"
                          "Try 'corvanta --help'.\n");
        return 2;
    }
    // Checked before the --find/--headless pair, so "--check-settings F --find x --headless" is
    // reported as --check-settings.
    if (options.checkSettings && (options.find || options.headless)) {
        std::fprintf(err, "corvanta: --check-settings: give it alone\nTry 'corvanta --help'.\n");
        return 2;
    }
    if (options.find && options.headless) {
        std::fprintf(err, "corvanta: --find: give --find or --headless, not both\nTry 'corvanta --help'.\n");
        return 2;
    }
    // Neither flag searches both sources. --events alone sets lines false, and --lines alone sets
    // events false.
    options.findOptions.events = !linesOnly;
    options.findOptions.lines = !eventsOnly;
    return std::nullopt;
}

}  // namespace corvanta
