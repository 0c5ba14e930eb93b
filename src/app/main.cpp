// The station: the settings dialog first, then the main window, over the
// monitoring core on the real serial port.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/check_settings.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/headless.h"
#include "app/log_folder_hold.h"
#include "app/unplanned_end.h"
#include "platform/alarm_beeper.h"
#include "platform/line_engine.h"
#include "platform/qt_system_clock.h"
#include "platform/settings.h"
#include "platform/stop_requests.h"
#include "platform/system_log.h"
#include "supervision/supervisor.h"
#include "ui/mdimain.h"
#include "ui/operator_dialogs.h"
#include "ui/station_icon.h"
#include "corvanta_version.h"

#ifdef CORVANTA_AUTOPILOT
#include "app/autopilot.h"
#endif

int main(int argc, char* argv[]) {
    corvanta::useStartingConsole();
    corvanta::StartOptions options;
    if (const auto answered = corvanta::answerCommandLine(argc, argv, options)) return *answered;
    if (!options.settingsFile.empty()) corvanta::useSettingsFile(QString::fromStdString(options.settingsFile));
    // Qt's own event dispatcher wakes for a timer or the port with fewer
    // system calls than the GLib one, and the station wakes some twenty
    // times a second while polling. Set outside, the variable wins.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    if (options.checkSettings) {
        QCoreApplication app(argc, argv);
        corvanta::nameApplicationForStore();
        return corvanta::runCheckSettings(stdout, stderr);
    }
    if (options.find) {
        // No window and no display: the settings only name the log folder.
        QCoreApplication app(argc, argv);
        corvanta::nameApplicationForStore();
        return corvanta::runFind(options.findOptions, std::filesystem::path(corvanta::logFolder().toStdString()),
                                 corvanta::readUnitNames(), stdout, stderr);
    }
    if (options.headless) {
        QCoreApplication app(argc, argv);
        corvanta::nameApplicationForStore();
        const int status = corvanta::runHeadless();
        corvanta::stopRequestsDone();
        return status;
    }
    if (const auto reason = corvanta::missingDisplay()) return corvanta::sayNoDisplay(*reason);
    corvanta::DisplayOpening opening;
    QApplication app(argc, argv);
    opening.opened();
    corvanta::nameApplicationForStore();
    // Lets the desktop match the windows to the menu entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("corvanta"));
    // The program ends through its own paths (the settings dialog closed
    // before confirming, the exit question, Exit), never because a window
    // happens to be the last one shown.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(corvanta::stationIcon());

    corvanta::QtOperatorDialogs dialogs;
    corvanta::Mdimain main(dialogs);
    dialogs.setParent(&main);
    std::vector<std::string> refused;
    if (!corvanta::settleWindowedSettings(dialogs, refused)) return 2;
    // The log folder before the settings dialog: its first load restores the
    // state file. Nothing in the dialog chooses the folder, so a refusal
    // leaves the operator no choice to make there: the box says whose the
    // folder is and the program ends, as a second start of a program that
    // is already running does. A folder that cannot even be made is the
    // station's to report once it runs, as a log it cannot write.
    const corvanta::FolderHold folder = corvanta::holdLogFolder(corvanta::loadSettings());
    if (!folder.refusal.empty()) {
        std::fprintf(stderr, "corvanta: %s\n", folder.refusal.c_str());
        dialogs.showMessage(QString::fromLatin1(corvanta::kAppTitle), QString::fromStdString(folder.refusal));
        return corvanta::kFolderHeldStatus;
    }
    // SIGTERM and SIGINT (a shutdown, a terminal's Ctrl+C) end the station
    // as File > Exit does, so that the journal says why. SIGHUP is what the
    // terminal it was started from sends as it closes, far more often than an
    // administrator's request: the operator at the desk asked for nothing, so
    // the station goes on as it was and only the journal notes it.
    corvanta::LineEngine* running = nullptr;
    corvanta::watchStopRequests(
        &main, [&main](const std::string& reason) { main.endProgram(reason); },
        [&running] {
            const std::string text = "SIGHUP ignored: the station with windows reads its settings file when it "
                                     "starts (restart it to apply a change); a closed terminal does not end it";
            std::fprintf(stderr, "corvanta: %s\n", text.c_str());
            if (running != nullptr && running->journalFramed()) {
                running->post(corvanta::command::NoteStationEvent{"STATION-RELOAD", text});
            } else {
                corvanta::QtSystemClock now;
                corvanta::SystemLog().write({now.now(), "STATION-RELOAD", -1, text});
            }
        });
    corvanta::AlarmBeeper beeper;
    corvanta::QtSystemClock clock;
    int status = 0;
    {
        corvanta::LineEngine engine(beeper);
        running = &engine;
        corvanta::journalUnplannedEnds(&engine);
        engine.frameJournal(std::string("corvanta ") + corvanta::kVersion + " windowed, settings " +
                                corvanta::settingsFilePath().toStdString(),
                            std::move(refused), corvanta::loadSettings().warnings());
        beeper.setAudioStalledReport([&engine](const std::string& text) {
            engine.post(corvanta::command::NoteStationEvent{"AUDIO-STALLED", text});
        });
        main.setLink(engine, clock, std::filesystem::path(corvanta::logFolder().toStdString()));
        main.start();
#ifdef CORVANTA_AUTOPILOT
        corvanta::startAutopilot(main);
#endif
        status = QApplication::exec();
        main.detachLink();
        engine.endJournal(main.endReason().empty() ? "settings dialog closed" : main.endReason());
        corvanta::journalUnplannedEnds(nullptr);
        running = nullptr;
    }
    // The engine has run what was asked before the end, written the lines
    // the units completed and closed the port. The program ends here, at
    // once: nothing else is kept, and taking the windows down would cost
    // some 40 ms for each unit window full of lines (seconds with many open),
    // besides the tone thread and the audio system, which may not answer.
    std::fflush(nullptr);
    corvanta::stopRequestsDone();
    std::_Exit(status);
}
