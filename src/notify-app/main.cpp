// corvanta-notify: the site notifier. Tells people of alarm rows that stay
// unacknowledged, by the rules of its settings file.
#include <cstdio>
#include <cstring>
#include <string>

#include "corvanta_version.h"
#include "notify-app/check.h"
#include "notify-app/notifier.h"
#include "notify/notify_settings.h"

namespace {

// Printed for --help and after an unknown option.
constexpr const char* kUsage =
    "Usage: corvanta-notify [--settings FILE]\n"
    "       corvanta-notify --check-settings [FILE]\n"
    "Tells people of alarm rows that stay unacknowledged on the site bus, by the\n"
    "rules of FILE (default /etc/corvanta/notify.conf). SIGHUP reads the rules again.\n"
    "  --settings FILE        the settings file\n"
    "  --check-settings FILE  reads FILE strictly, shows what is in force, exit 2 on a fault\n"
    "  --version              the version\n"
    "  --help                 this text\n";

}  // namespace

// Arguments are taken in order. --help and --version end the program at once, and the last file
// given wins. A file is taken after --settings or --check-settings only when the next argument
// does not begin with "--", so a bare --check-settings checks the default file. An unknown option
// exits with 2.
int main(int argc, char* argv[]) {
    std::string file = corvanta::notify::kDefaultNotifyConf;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("corvanta-notify %s\n", corvanta::kVersion);
            return 0;
        }
        if (argument == "--check-settings" || argument == "--settings") {
            // Once given, --check-settings stays in force even if --settings follows it.
            check = check || argument == "--check-settings";
            // For --settings, a missing file is a usage fault (exit 2). For --check-settings, the
            // default file is kept.
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) file = argv[++i];
            else if (argument == "--settings") {
                std::fputs("corvanta-notify: --settings needs a file\n", stderr);
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "corvanta-notify: %s is no option of this program\n%s", argument.c_str(), kUsage);
        return 2;
    }
    if (check) return corvanta::notify::checkSettings(file, stdout, stderr);
    return corvanta::notify::runNotifier(file);
}
