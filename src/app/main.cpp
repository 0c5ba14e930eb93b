// The station: the settings dialog first, then the main window, over the
// monitoring core on the real serial port.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "app/check_settings.h"
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/headless.h"
#include "platform/alarm_beeper.h"
#include "platform/line_engine.h"
#include "platform/qt_system_clock.h"
#include "platform/settings.h"
#include "supervision/supervisor.h"
#include "ui/mdimain.h"
#include "ui/operator_dialogs.h"
#include "ui/station_icon.h"
#include "corvanta_version.h"

#ifdef CORVANTA_AUTOPILOT
#include "app/autopilot.h"
#endif

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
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
        return corvanta::runHeadless();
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
    // SIGTERM and SIGINT (a shutdown, a terminal's Ctrl+C) end the station
    // as File > Exit does, so that the journal says why.
    QSocketNotifier* signalNotifier = nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : {SIGTERM, SIGINT}) ::sigaction(number, &action, nullptr);
        signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &main);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, &main, [&main] {
            char number = 0;
            if (::read(signalPipe[0], &number, 1) == 1) main.endProgram(number == SIGINT ? "SIGINT" : "SIGTERM");
        });
    }
    corvanta::AlarmBeeper beeper;
    corvanta::QtSystemClock clock;
    int status = 0;
    {
        corvanta::LineEngine engine(beeper);
        engine.frameJournal(std::string("corvanta ") + corvanta::kVersion + " windowed, settings " +
                                corvanta::settingsFilePath().toStdString(),
                            std::move(refused));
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
    }
    // The engine has run what was asked before the end, written the lines
    // the units completed and closed the port. The program ends here, at
    // once: nothing else is kept, and taking the windows down would cost
    // some 40 ms for each unit window full of lines (seconds with many open),
    // besides the tone thread and the audio system, which may not answer.
    std::fflush(nullptr);
    std::_Exit(status);
}
