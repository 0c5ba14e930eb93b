#pragma once
// The line engine: the serial port, both timers, the settle waits, the poll
// cycle, the receivers, the unit logs and the supervision on a thread of
// their own, which owns the session state. Nothing the windows do (a modal
// box, printing, a large file) holds the line, and the line never waits for
// a window: commands come in through a queue, changes go out through the
// outbox. The windows' end is the StationLink.
#include <QObject>
#include <string>
#include <QThread>
#include <functional>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "protocol/station.h"
#include "station/command_queue.h"
#include "station/station_link.h"

namespace corvanta {

// Who acknowledges at the desk: the process's own login name, whatever the
// environment says ($USER is unset under systemd and cron, and anyone can
// set it); "uid N" for a user the system cannot name.
std::string processLoginName();

class PollWatchdog;
class SiteLink;
class Waker;

// Who reads the messages the engine raises: the windows, or, without
// windows, the journal, which the engine writes on its own thread.
enum class EngineMessages { ForWindows, Journalled };

class LineEngine final : public QObject, public StationLink {
    Q_OBJECT
public:
    // Starts the engine's thread and returns once the station is built there;
    // the log folder and the port devices come from the settings store. The
    // beeper is called on the engine's thread and must return at once.
    explicit LineEngine(Beeper& beeper, EngineMessages messages = EngineMessages::ForWindows,
                        QObject* parent = nullptr);
    // Lets the engine run the commands already posted, writes the complete
    // lines still waiting, then ends the thread.
    ~LineEngine() override;

    void post(EngineCommand command) override;
    // Runs work on the engine's thread after what was posted before it: for
    // the platform's own parts (the site bus) and tests, never the windows.
    void run(EngineWork work);
    StationChanges takeChanges() override;
    void forgetShownColours() override { outbox_.forgetShownColours(); }

    // The journal's frame of the run. From the first time the station gets
    // its line, STATION-START: startText (the program, its version, the
    // settings file), then the port and its device, the range and the
    // timing. A station that never gets its line (another holds it) leaves
    // the journal alone. Each of notes follows it as SETTINGS-REFUSED, each
    // of warnings as SETTINGS-WARNING. Post before the line may open.
    void frameJournal(std::string startText, std::vector<std::string> notes = {},
                      std::vector<std::string> warnings = {});
    // STATION-STOP with the reason, when STATION-START was written; once:
    // the first reason given is the one written.
    void endJournal(std::string reason);
    // endJournal for a program that is ending at once (a fatal error):
    // returns once the line is written, or after `within` when the engine
    // does not get to it. From any thread, the engine's own included.
    bool endJournalNow(const std::string& reason, std::chrono::milliseconds within);
    // Whether STATION-START was written; from any thread.
    bool journalFramed() const { return framed_.load(); }
    // On the engine's thread (in a posted command): the site bus, when the
    // station was started with one.
    SiteLink* siteLink();

    // Runs inspect on the engine's thread and waits for it; for tests and
    // diagnostics, never from the engine's own thread.
    void inspect(const std::function<void(EngineParts&)>& inspect);

    QThread& thread();

private:
    class Thread;

    Beeper& beeper_;
    EngineMessages messages_;
    ChangeOutbox outbox_;
    CommandQueue commands_;
    Waker* changesWaker_;
    std::unique_ptr<Thread> thread_;
    // On the thread that built the engine, beside the line's thread.
    std::unique_ptr<PollWatchdog> pollWatchdog_;
    std::atomic<bool> framed_{false};
};

}  // namespace corvanta
