#include "platform/line_engine.h"

#include <QLoggingCategory>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "link/port_setup.h"
#include "platform/line_port.h"
#include "platform/poll_watchdog.h"
#include "platform/qt_station.h"
#include "platform/site_link.h"
#include "platform/station_wiring.h"
#include "platform/system_log.h"
#include "platform/waker.h"
#include "station/dispatch.h"
#include "supervision/message_journal.h"
#include "supervision/supervisor.h"

namespace corvanta {

// Every command the engine applies, one line each:
// QT_LOGGING_RULES="corvanta.commands.debug=true".
Q_LOGGING_CATEGORY(commandTrace, "corvanta.commands", QtWarningMsg)

class LineEngine::Thread final : public QThread {
public:
    explicit Thread(LineEngine& engine) : engine_(engine) { setObjectName(QStringLiteral("line engine")); }

    // Posts to the engine once it is built; only its own thread runs them.
    EngineParts* parts = nullptr;
    std::promise<void> built;
    // Kept besides QThread::wait(), whose own waiting the thread sanitizer
    // cannot see: everything the thread did happens before this is set.
    std::promise<void> ended;
    // The engine's thread's own.
    SiteLink* site = nullptr;
    std::string frameText;  // empty: no frame asked for
    std::vector<std::string> frameNotes;
    bool stopWritten = false;
    std::vector<std::string> frameWarnings;

    void startFrame(EngineParts& parts) {
        if (frameText.empty() || engine_.framed_.load() || !parts.station.port.isOpen()) return;
        const SessionState& s = parts.station.state;
        engine_.framed_ = true;
        parts.supervisor.noteStationEvent(
            "STATION-START", frameText + ", " + portName(s) + " " + s.portSettings + ", units " +
                                 (s.range64 ? "00-63" : "00-31") + ", timing " + (s.legacyOs ? "98/Me" : "Xp"));
        for (const std::string& note : frameNotes) parts.supervisor.noteStationEvent("SETTINGS-REFUSED", note);
        for (const std::string& warning : frameWarnings) parts.supervisor.noteStationEvent("SETTINGS-WARNING", warning);
        frameNotes.clear();
        frameWarnings.clear();
    }

    void endFrame(EngineParts& parts, const std::string& reason) {
        // An end asked for while the open's own frame command still waits
        // behind it: the line is held, so the run is framed first.
        startFrame(parts);
        if (!engine_.framed_.load() || stopWritten) return;
        stopWritten = true;
        parts.supervisor.noteStationEvent("STATION-STOP", reason);
    }

protected:
    void run() override {
        // The site bus, when a broker is set, follows the station beside the windows.
        std::string siteError;
        std::unique_ptr<SiteLink> site = SiteLink::fromSettings(siteError);
        QtStation station(engine_.outbox_, engine_.beeper_);
        EngineParts made{station.station(), station.supervisor()};
        parts = &made;
        this->site = site.get();
        // Called inside the open, before the command that opened finishes
        // setting the range: the frame is written right after that command.
        station.serialPort().setOpened([this] {
            if (!engine_.framed_.load()) engine_.run([this](EngineParts& p) { startFrame(p); });
        });
        SystemLog systemLog;
        MessageJournal messages(made.station, made.supervisor, [this] { return engine_.framed_.load(); }, &systemLog);
        std::optional<StationWiring> wiring;
        wiring.emplace(made, engine_.outbox_, site ? &site->bus() : nullptr,
                       engine_.messages_ == EngineMessages::Journalled ? &messages : nullptr);
        made.supervisor.setStationUser(processLoginName());
        Waker commandsWaker([this] { engine_.commands_.runPending(); });
        engine_.commands_.setWake([&commandsWaker] { commandsWaker.wake(); });
        if (site) {
            site->start(made, [this](EngineWork work) { engine_.run(std::move(work)); },
                        [this](const std::string& text) { engine_.outbox_.setSitePanel(text); });
        } else if (!siteError.empty()) {
            made.supervisor.noteStationEvent("SITE-SETTINGS", siteError);
            showStationMessage(made.station, kAppTitle, "The site bus is off: " + siteError);
            engine_.outbox_.setSitePanel("Site: settings not usable");
        }
        // The thread is the line's alone: it may wait out the polls' pauses
        // on the line itself, as long as a command still gets it back at once.
        if (commandsWaker.descriptor() >= 0) station.holdPausesUntil({commandsWaker.descriptor()});
        built.set_value();

        exec();

        // What the windows asked before the end still happens, and no line
        // a unit has sent completely is lost with the program.
        engine_.commands_.runPending();
        engine_.commands_.setWake(nullptr);
        releasePendingLines(made.station);
        if (site) site->stop();
        this->site = nullptr;
        wiring.reset();
        station.serialPort().setOpened(nullptr);
        parts = nullptr;
        ended.set_value();
    }

private:
    LineEngine& engine_;
};

LineEngine::LineEngine(Beeper& beeper, EngineMessages messages, QObject* parent)
    : QObject(parent),
      beeper_(beeper),
      messages_(messages),
      changesWaker_(new Waker([this] { changesArrived(); }, this)),
      thread_(std::make_unique<Thread>(*this)) {
    outbox_.setWake([waker = changesWaker_] { waker->wake(); });
    std::future<void> built = thread_->built.get_future();
    thread_->start();
    built.wait();
    // What it reads lives as long as the line's thread runs the station.
    const Station& station = thread_->parts->station;
    pollWatchdog_ = std::make_unique<PollWatchdog>(
        station.liveness, station.logFolder, [this](EngineWork work) { run(std::move(work)); },
        [this](std::optional<SummaryRow> row) { outbox_.setStandInRow(std::move(row)); });
}

LineEngine::~LineEngine() {
    pollWatchdog_.reset();
    std::future<void> ended = thread_->ended.get_future();
    thread_->quit();
    // A command brings the thread out of a held pause to see the quit.
    commands_.post([] {});
    thread_->wait();
    ended.wait();
    outbox_.setWake(nullptr);
}

void LineEngine::post(EngineCommand command) {
    commands_.post([this, command = std::move(command)] {
        qCDebug(commandTrace).noquote() << QString::fromStdString(describeCommand(command));
        applyCommand(*thread_->parts, command);
    });
}

void LineEngine::run(EngineWork work) {
    commands_.post([this, work = std::move(work)] { work(*thread_->parts); });
}

QThread& LineEngine::thread() { return *thread_; }

void LineEngine::frameJournal(std::string startText, std::vector<std::string> notes,
                              std::vector<std::string> warnings) {
    run([this, text = std::move(startText), notes = std::move(notes),
         warnings = std::move(warnings)](EngineParts& parts) {
        thread_->frameText = text;
        thread_->frameNotes = notes;
        thread_->frameWarnings = warnings;
        // A line opened before the frame was asked for frames it now.
        thread_->startFrame(parts);
    });
}

void LineEngine::endJournal(std::string reason) {
    run([this, reason = std::move(reason)](EngineParts& parts) { thread_->endFrame(parts, reason); });
}

bool LineEngine::endJournalNow(const std::string& reason, std::chrono::milliseconds within) {
    if (QThread::currentThread() == thread_.get()) {
        // The engine's own fatal error: it is between two of its handlers no more.
        if (thread_->parts != nullptr) thread_->endFrame(*thread_->parts, reason);
        return true;
    }
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    run([this, reason, written](EngineParts& parts) {
        thread_->endFrame(parts, reason);
        written->set_value();
    });
    return done.wait_for(within) == std::future_status::ready;
}

SiteLink* LineEngine::siteLink() { return thread_->site; }

StationChanges LineEngine::takeChanges() { return outbox_.take(); }

void LineEngine::inspect(const std::function<void(EngineParts&)>& inspect) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    run([&](EngineParts& parts) {
        inspect(parts);
        done.set_value();
    });
    finished.wait();
}

}  // namespace corvanta
