#include "app/headless.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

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
// it holds its line. Before that the journal may be another station's (the
// same log folder, the port it holds), so only the system log hears it.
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

// SIGHUP: everything that can change without closing the line. A file the
// table refuses changes nothing.
void reload(LineEngine& engine) {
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
    engine.post(command::ApplySupervision{seconds, names});
    engine.run([&engine, seconds, names, site, file = loaded.file.toStdString()](EngineParts& parts) {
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
                                  std::to_string(named) + " named, [Site] " + siteSaid);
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
            [&station] { reload(*station); })) {
        return 1;
    }

    NoBeeper beeper;
    // The engine journals its messages itself; standard error has them here,
    // so that the line never waits for whoever reads it.
    LineEngine engine(beeper, EngineMessages::Journalled);
    station = &engine;
    // The operator's words, once each while they stay the same.
    std::string lastMessage;
    engine.setChangesArrived([&engine, &lastMessage] {
        const StationChanges changes = engine.takeChanges();
        for (const Message& message : changes.messages) {
            if (message.text == lastMessage) continue;
            lastMessage = message.text;
            std::fprintf(stderr, "corvanta: %s\n", message.text.c_str());
        }
        if (changes.session && !changes.session->portOpenFailed) lastMessage.clear();
    });
    for (const std::string& warning : loaded.warnings()) std::fprintf(stderr, "corvanta: warning: %s\n", warning.c_str());
    engine.frameJournal(std::string("corvanta ") + kVersion + " headless, settings " + loaded.file.toStdString(), {},
                        loaded.warnings());
    engine.post(command::StartWithoutWindows{choice->port, choice->range64, choice->legacyTiming});

    const int status = QCoreApplication::exec();
    engine.setChangesArrived(nullptr);
    return status;
}

}  // namespace corvanta
