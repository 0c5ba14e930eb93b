#include "app/headless.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/line_engine.h"
#include "platform/settings.h"
#include "platform/site_link.h"
#include "platform/station_settings.h"
#include "station/session_commands.h"
#include "supervision/supervisor.h"

namespace corvanta {

namespace {

// A cabinet has nobody to hear a tone; the alarm is in the journal.
class NoBeeper final : public Beeper {
public:
    void beep() override {}
};

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int runHeadless() {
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

    // Signals become events of the main loop: the handler only writes a byte.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("corvanta: socketpair");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);

    NoBeeper beeper;
    LineEngine engine(beeper);
    // The operator's words, once each while they stay the same.
    std::string lastMessage;
    engine.setChangesArrived([&engine, &lastMessage] {
        const StationChanges changes = engine.takeChanges();
        for (const Message& message : changes.messages) {
            if (message.text == lastMessage) continue;
            lastMessage = message.text;
            std::fprintf(stderr, "corvanta: %s\n", message.text.c_str());
            engine.post(command::NoteStationEvent{"STATION-MESSAGE", message.text});
        }
        if (changes.session && !changes.session->portOpenFailed) lastMessage.clear();
    });
    engine.post(command::NoteStationEvent{"STATION-START", settingsFilePath().toStdString()});
    engine.post(command::StartWithoutWindows{choice->port, choice->range64, choice->legacyTiming});

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &signalNotifier, [&engine] {
        char number = 0;
        if (::read(signalPipe[0], &number, 1) != 1) return;
        if (number == SIGHUP) {
            engine.post(command::ApplySupervision{silentAfterSeconds(), readUnitNames()});
            engine.post(command::NoteStationEvent{"STATION-RELOAD", settingsFilePath().toStdString()});
            return;
        }
        engine.post(command::NoteStationEvent{"STATION-STOP", ""});
        QCoreApplication::quit();
    });
    const int status = QCoreApplication::exec();
    engine.setChangesArrived(nullptr);
    return status;
}

}  // namespace corvanta
