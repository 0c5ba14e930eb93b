#include "app/headless.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "app/log_folder_hold.h"
#include "app/unplanned_end.h"
#include "corvanta_version.h"
#include "platform/line_engine.h"
#include "platform/qt_system_clock.h"
#include "platform/settings.h"
#include "platform/site_link.h"
#include "platform/station_settings.h"
#include "platform/stop_requests.h"
#include "platform/system_log.h"
#include "supervision/supervisor.h"

namespace corvanta {

namespace {

// A cabinet has nobody to hear a tone; the alarm is in the journal.
class NoBeeper final : public Beeper {
public:
    void beep() override {}
};

// What the station says of itself: on standard error, and in its journal once
// it holds its line, inside the run's frame. Before that only the system log
// hears it.
void say(LineEngine& engine, const std::string& event, const std::string& text) {
    std::fprintf(stderr, "corvanta: %s\n", text.c_str());
    if (engine.journalFramed()) {
        engine.post(command::NoteStationEvent{event, text});
        return;
    }
    static QtSystemClock clock;
    SystemLog().write({clock.now(), event, -1, text});
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : "; ") + text;
    return all;
}

// What a reload changes without closing the line: the supervision, the
// units' names, the site's broker, login and certificates. The window
// sizes are the windows' alone.
bool reloadable(std::string_view name) {
    if (name.starts_with("Supervision/") || name.starts_with("Units/") || name.starts_with("Settings/")) return true;
    return name.starts_with("Site/") && name != "Site/Site" && name != "Site/Station";
}

// The keys the file changed that only a restart brings in: "[Station] Range=64 (in force: 32)".
std::vector<std::string> needingRestart(const SettingsReading& inForce, const SettingsReading& now) {
    std::set<std::string> names;
    for (const auto& [name, value] : inForce.values) names.insert(name);
    for (const auto& [name, value] : now.values) names.insert(name);
    std::vector<std::string> changed;
    for (const std::string& name : names) {
        if (reloadable(name)) continue;
        const auto before = inForce.value(name), after = now.value(name);
        if (before == after) continue;
        const auto slash = name.find('/');
        changed.push_back("[" + name.substr(0, slash) + "] " + name.substr(slash + 1) + "=" +
                          after.value_or("(the default)") + " (in force: " + before.value_or("the default") + ")");
    }
    return changed;
}

// SIGHUP: everything that can change without closing the line. A file the
// table refuses changes nothing; a key only a restart brings in is named
// in the journal and left as it is in force.
void reload(LineEngine& engine, const SettingsReading& inForce) {
    const LoadedSettings loaded = loadSettings();
    std::vector<std::string> problems = loaded.problems();
    std::optional<SiteSettings> site;
    if (problems.empty()) {
        std::string siteError;
        site = readSiteSettings(loaded.reading, loaded.file, siteError);
        if (!siteError.empty()) problems.push_back(siteError);
    }
    if (!problems.empty()) {
        say(engine, "STATION-RELOAD", "not reloaded, the settings in force stay: " + joined(problems));
        return;
    }
    for (const std::string& warning : loaded.warnings()) say(engine, "SETTINGS-WARNING", warning);
    const int seconds = silentAfterSeconds(loaded.reading);
    const auto names = readUnitNames(loaded.reading);
    const std::vector<std::string> restart = needingRestart(inForce, loaded.reading);
    engine.post(command::ApplySupervision{seconds, names});
    engine.run([&engine, seconds, names, site, restart, file = loaded.file.toStdString()](EngineParts& parts) {
        int named = 0;
        for (const std::string& name : names) named += name.empty() ? 0 : 1;
        std::string siteSaid;
        SiteLink* link = engine.siteLink();
        if (link != nullptr && site) siteSaid = link->reconnect(*site);
        else if (link != nullptr) siteSaid = "no broker set; the site bus ends at the next start";
        else if (site) siteSaid = "a broker set; the site bus starts at the next start";
        else siteSaid = "off";
        parts.supervisor.noteStationEvent(
            "STATION-RELOAD", "settings " + file + ": [Supervision] SilentAfterSeconds=" +
                                  std::to_string(parts.supervisor.silentAfterSeconds()) +
                                  (seconds == 0 ? " (three poll cycles)" : "") + ", [Units] " +
                                  std::to_string(named) + " named, [Site] " + siteSaid +
                                  (restart.empty() ? std::string()
                                                   : "; not applied, they need a restart: " + joined(restart)));
    });
}

}  // namespace

int runHeadless() {
    // Nothing runs on a setting the station cannot use: a service that
    // starts on half its settings is worse than one that does not start.
    const LoadedSettings loaded = loadSettings();
    const std::vector<std::string> problems = loaded.problems();
    if (!problems.empty()) {
        for (const std::string& problem : problems) std::fprintf(stderr, "corvanta: %s\n", problem.c_str());
        return 2;
    }
    // Taken before anything in the folder is read or written: a station
    // refused here has touched nothing of the holder's, not its journal.
    const FolderHold folder = holdLogFolder(loaded);
    if (!folder.refusal.empty() || !folder.failure.empty()) {
        std::fprintf(stderr, "corvanta: %s\n", (folder.refusal + folder.failure).c_str());
        return folder.refusal.empty() ? 2 : kFolderHeldStatus;
    }
    std::string error;
    const auto choice = readStationChoice(error);
    if (!choice) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        return 2;
    }
    // A site bus asked for and not usable is a setting like the others.
    readSiteSettings(error);
    if (!error.empty()) {
        std::fprintf(stderr, "corvanta: %s\n", error.c_str());
        return 2;
    }

    // Signals become events of the main loop; taken from here on, so that
    // one arriving while the engine starts still ends the station in order.
    QObject requests;
    LineEngine* station = nullptr;
    if (!watchStopRequests(
            &requests,
            [&station](const std::string& reason) {
                station->endJournal(reason);
                QCoreApplication::quit();
            },
            [&station, &loaded] { reload(*station, loaded.reading); })) {
        return 1;
    }

    NoBeeper beeper;
    // The engine journals its messages itself; standard error has them here,
    // so that the line never waits for whoever reads it.
    LineEngine engine(beeper, EngineMessages::Journalled);
    station = &engine;
    journalUnplannedEnds(&engine);
    // The operator's words, once each while they stay the same. After a
    // port that would not open, the line that it did: otherwise the last
    // thing a console shows is the error, while the station polls.
    std::string lastMessage;
    bool troubleSaid = false;
    const std::string line = "Com " + std::to_string(choice->port) + " (" +
                             QDir::toNativeSeparators(portDevice(loaded.reading, choice->port)).toStdString() + ")";
    engine.setChangesArrived([&engine, &lastMessage, &troubleSaid, &line] {
        const StationChanges changes = engine.takeChanges();
        for (const Message& message : changes.messages) {
            if (message.text == lastMessage) continue;
            lastMessage = message.text;
            std::fprintf(stderr, "corvanta: %s\n", message.text.c_str());
        }
        if (changes.session && !changes.session->portOpenFailed) lastMessage.clear();
        if (changes.session && changes.session->portOpenFailed) troubleSaid = true;
        if (troubleSaid && changes.connectionPanel && *changes.connectionPanel != kNotConnectText) {
            troubleSaid = false;
            std::fprintf(stderr, "corvanta: %s is open now: polling\n", line.c_str());
        }
    });
    for (const std::string& warning : loaded.warnings()) std::fprintf(stderr, "corvanta: warning: %s\n", warning.c_str());
    engine.frameJournal(std::string("corvanta ") + kVersion + " headless, settings " + loaded.file.toStdString(), {},
                        loaded.warnings());
    engine.post(command::StartWithoutWindows{choice->port, choice->range64, choice->legacyTiming});

    const int status = QCoreApplication::exec();
    engine.setChangesArrived(nullptr);
    journalUnplannedEnds(nullptr);
    return status;
}

}  // namespace corvanta
