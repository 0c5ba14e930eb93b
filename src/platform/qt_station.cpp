#include "platform/qt_station.h"

#include "station/dispatch.h"
#include "link/port_setup.h"
#include "link/settle_wait.h"
#include "monitor/poll.h"
#include "monitor/poll_stall.h"
#include "platform/line_port.h"
#include "platform/qt_system_clock.h"
#include "platform/engine_wait.h"
#include "platform/qt_timer.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "supervision/supervisor.h"

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/prctl.h>

#endif

#include <chrono>

namespace corvanta {

struct QtStation::Impl {
    Impl(Shell& shell, Beeper& beeper)
        : pollTimer(wait, EngineWait::PollTickSlot, kPollIntervalMs, false),
          watchdog(wait, EngineWait::WatchdogSlot, kWatchdogIntervalMs, true),
          station(port, pollTimer, watchdog, settleWait, clock, shell, beeper,
                  std::filesystem::path(logFolder(settings.reading).toStdString())),
          supervisor(station, &systemLog) {
        port.attach(wait, station.state.transmitter);
        supervisor.setSilentAfterSeconds(silentAfterSeconds(settings.reading));
        supervisor.setUnitNames(readUnitNames(settings.reading));
    }

    // The settings file, read once for what the station takes from it at start.
    const LoadedSettings settings = loadSettings();
    EngineWait wait;
    LinePort port;
    QtTimer pollTimer;  // `Timer`
    QtTimer watchdog;   // `Timer1`
    LineSettleWait settleWait;
    QtSystemClock clock;
    Station station;
    SystemLog systemLog;
    Supervisor supervisor;

    // Polling due, published for the poll watchdog at every change of it
    // (and at the watchdog's second, which publishes a change of range).
    struct DuePublisher final : StationEvents {
        explicit DuePublisher(Station& station) : station(station) {
            station.events.subscribe(*this, EventStage::Source);
        }
        ~DuePublisher() override { station.events.unsubscribe(*this); }
        void pollingChanged() override { publishPollingDue(station); }
        // The range is set after the port opened.
        void sessionShown() override { publishPollingDue(station); }
        Station& station;
    } duePublisher{station};

    // Descriptors that end a held pause; empty: pauses are not held.
    std::vector<int> pauseBreakers;
    bool running = false;

    // The thread's own waits, entered when the event loop has run what was
    // due, and left for the event loop again when nothing here is the
    // line's to wait for. Two kinds, both through the engine's one wait:
    //  - A character of a poll frame is waited for on the spot, listening to
    //    nothing else: a poll frame is one sleep per character and holds the
    //    thread about 4 ms (bounded at 12 character times). In exclusive
    //    mode every wait goes through the event loop, so an operator's key
    //    can cut a key frame still going out.
    //  - Between two polls, when pauses are held (a thread that is the
    //    line's alone), the thread waits on the line and the breakers with
    //    the earliest deadline as the timeout, the way a plain poller would:
    //    the reply is read and the pause's tick runs in place, without two
    //    passes of the event loop per poll. A breaker (a command), trouble on
    //    the port, leaving poll mode or the watchdog's second hands the
    //    thread back, so the event loop runs at least once a second and what
    //    is posted to it (a port loss is) waits at most that long.
    void runLine() {
        if (running) return;
        running = true;
        wait.hold();
        using Clock = std::chrono::steady_clock;
        // When the thread was last handed to the line, for the bound on a frame's waits.
        auto start = Clock::now();
        for (;;) {
            const bool polling = !station.state.exclusiveMode && port.isOpen() && !port.lossPending();
            if (!polling) break;
            const auto portDue = wait.deadline(EngineWait::PortSlot);
            const auto first = wait.earliest();
            const auto now = Clock::now();
            const auto characterTime = port.characterTime();
            if (portDue && first == portDue && *portDue - now <= 3 * characterTime &&
                *portDue - start <= 12 * characterTime) {
                if (!wait.wait(nullptr, 0)) break;
                wait.runDue();
                continue;
            }
            if (!holdPause(start)) break;
        }
        wait.release();
        running = false;
    }

    // One wait of the pause; false: back to the event loop.
    bool holdPause(std::chrono::steady_clock::time_point& start) {
#ifdef Q_OS_LINUX
        if (pauseBreakers.empty()) return false;
        const int line = port.descriptor();
        if (line < 0) return false;
        // The frame counts on the port's slot (the poll timer is off
        // meanwhile), the pause after it on the poll timer's.
        if (!wait.deadline(EngineWait::PollTickSlot) && !wait.deadline(EngineWait::PortSlot)) return false;
        const auto watchdogDue = wait.deadline(EngineWait::WatchdogSlot);
        fds.clear();
        fds.push_back({line, POLLIN, 0});
        for (const int fd : pauseBreakers) fds.push_back({fd, POLLIN, 0});
        if (!wait.wait(fds.data(), fds.size())) return false;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0) return false;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        // In the event loop's order: what the line brought, then the ticks.
        if ((fds[0].revents & POLLIN) && !port.receiveInPlace()) return false;
        // The watchdog's second goes to the event loop, which so gets its turn.
        if (watchdogDue && std::chrono::steady_clock::now() >= *watchdogDue) return false;
        if (wait.runDue()) start = std::chrono::steady_clock::now();
        return true;
#else
        (void)start;
        return false;
#endif
    }

#ifdef Q_OS_LINUX
    std::vector<pollfd> fds;
#endif
};

QtStation::QtStation(Shell& shell, Beeper& beeper, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(shell, beeper)) {
#ifdef Q_OS_LINUX
    // Every wait of a poll (the settle, each character, the pause) would
    // otherwise end up to 50 us late by the kernel's default timer slack,
    // which adds up to about a percent of the poll cycle.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    Station& s = impl_->station;
    LinePort& port = impl_->port;
    connect(&impl_->pollTimer, &QtTimer::timeout, this, [&s] { pollTick(s); });
    impl_->wait.setAfterDue([impl = impl_.get()] { impl->runLine(); });
    Supervisor& supervisor = impl_->supervisor;
    connect(&impl_->watchdog, &QtTimer::timeout, this, [&s, &supervisor] {
        onWatchdog(s);
        supervisor.tick();
        publishPollingDue(s);
    });
    port.setEventHandler([&s](int event) { onCommEvent(s, event); });
    connect(&impl_->port, &LinePort::portLost, this, [&s] { onPortLost(s); });
}

QtStation::~QtStation() = default;

void QtStation::holdPausesUntil(std::vector<int> breakers) { impl_->pauseBreakers = std::move(breakers); }

Station& QtStation::station() { return impl_->station; }

LinePort& QtStation::serialPort() { return impl_->port; }

Supervisor& QtStation::supervisor() { return impl_->supervisor; }

}  // namespace corvanta
