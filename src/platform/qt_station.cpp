#include "platform/qt_station.h"

#include "station/dispatch.h"
#include "link/port_setup.h"
#include "link/settle_wait.h"
#include "monitor/poll.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_system_clock.h"
#include "platform/micro_timer.h"
#include "platform/qt_timer.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "supervision/supervisor.h"

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#endif

namespace corvanta {

struct QtStation::Impl {
    Impl(Shell& shell, Beeper& beeper)
        : pollTimer(kPollIntervalMs, false),
          watchdog(kWatchdogIntervalMs, true),
          station(port, pollTimer, watchdog, settleWait, clock, shell, beeper,
                  std::filesystem::path(logFolder().toStdString())),
          supervisor(station, &systemLog) {
        supervisor.setSilentAfterSeconds(silentAfterSeconds());
        supervisor.setUnitNames(readUnitNames());
    }

    QtSerialPort port;
    QtTimer pollTimer;  // `Timer`
    QtTimer watchdog;   // `Timer1`
    SteadySettleWait settleWait;
    QtSystemClock clock;
    Station station;
    SystemLog systemLog;
    Supervisor supervisor;

    // Descriptors that end a held pause; empty: pauses are not held.
    std::vector<int> pauseBreakers;
    bool holdingPause = false;

    void tick() {
        if (pauseBreakers.empty() || holdingPause) {
            port.runPacedHandler([this] { pollTick(station); });
            return;
        }
        holdingPause = true;
        // From the poll frame's last character to the next tick the pacer's
        // and the poll timer's deadlines are ours: the pause below waits for
        // them in its poll() and sets no timer in the kernel for them.
        MicroTimer& pacer = port.pacerTimer();
        MicroTimer& next = pollTimer.microTimer();
        pacer.hold();
        next.hold();
        port.runPacedHandler([this] { pollTick(station); });
        holdPause();
        // Whatever still counts goes back to the event loop's notifiers.
        pacer.release();
        next.release();
        holdingPause = false;
    }

    // Between two polls the thread waits here, on the line and its timers
    // alone, the way a plain poller would: the reply is read, the pacer's
    // and the poll timer's ticks run in place, without two passes of the
    // event loop per poll, which is most of what polling costs beyond the
    // line's own system calls. Anything else hands the thread back to the
    // event loop: a command or the watchdog's second (whose descriptors it
    // also watches), trouble on the port, leaving poll mode. So the event
    // loop runs at least once a second, and what is posted to it otherwise
    // (a port loss is) waits at most that long.
    void holdPause() {
#ifdef Q_OS_LINUX
        enum { Line, PollTimer, Pacer, Breakers };
        MicroTimer& pacer = port.pacerTimer();
        MicroTimer& next = pollTimer.microTimer();
        const int line = port.descriptor();
        std::vector<pollfd> fds{{line, POLLIN, 0},
                                {next.descriptor(), POLLIN, 0},
                                {pacer.descriptor(), POLLIN, 0},
                                {watchdog.microTimer().descriptor(), POLLIN, 0}};
        for (const int fd : pauseBreakers) fds.push_back({fd, POLLIN, 0});
        for (const pollfd& fd : fds) {
            if (fd.fd < 0) return;  // no timerfd or no port: the event loop waits instead
        }
        for (;;) {
            // A frame going out counts on the pacer (the poll timer is off
            // meanwhile), the pause after it on the poll timer.
            if (station.state.exclusiveMode || port.descriptor() != line || port.lossPending() ||
                !(next.isActive() || pacer.isActive())) {
                return;
            }
            // Until the earlier held deadline; without one, until a
            // descriptor turns readable, the watchdog's second at the latest.
            // A held timer's descriptor is set to nothing and not listened to.
            const auto pacerDue = pacer.heldDeadline();
            const auto tickDue = next.heldDeadline();
            fds[Pacer].fd = pacerDue ? -1 : pacer.descriptor();
            fds[PollTimer].fd = tickDue ? -1 : next.descriptor();
            auto until = pacerDue;
            if (tickDue && (!until || *tickDue < *until)) until = tickDue;
            timespec timeout{};
            if (until) {
                const auto left = std::max(*until - std::chrono::steady_clock::now(),
                                           std::chrono::steady_clock::duration::zero());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
                timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            }
            if (::ppoll(fds.data(), fds.size(), until ? &timeout : nullptr, nullptr) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            for (std::size_t i = Breakers; i < fds.size(); ++i) {
                if (fds[i].revents != 0) return;
            }
            if (fds[Line].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            // In the event loop's order: what the line brought, then the ticks.
            if ((fds[Line].revents & POLLIN) && !port.receiveInPlace()) return;
            if (fds[Pacer].revents != 0 || pacer.heldDeadline()) pacer.expire();
            // Runs tick(), which returns at once.
            if (fds[PollTimer].revents != 0 || next.heldDeadline()) next.expire();
        }
#endif
    }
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
    QtSerialPort& port = impl_->port;
    // While polling, the characters of a poll frame are waited for on the
    // spot; in exclusive mode every wait goes through the event loop, so an
    // operator's key can cut a key frame that is still going out.
    port.setInlineWaits([&s] { return !s.state.exclusiveMode; });
    connect(&impl_->pollTimer, &QtTimer::timeout, this, [impl = impl_.get()] { impl->tick(); });
    Supervisor& supervisor = impl_->supervisor;
    connect(&impl_->watchdog, &QtTimer::timeout, this, [&s, &supervisor] {
        onWatchdog(s);
        supervisor.tick();
    });
    port.setEventHandler([&s](int event) { onCommEvent(s, event); });
    connect(&impl_->port, &QtSerialPort::portLost, this, [&s] { onPortLost(s); });
}

QtStation::~QtStation() = default;

void QtStation::holdPausesUntil(std::vector<int> breakers) { impl_->pauseBreakers = std::move(breakers); }

Station& QtStation::station() { return impl_->station; }

QtSerialPort& QtStation::serialPort() { return impl_->port; }

Supervisor& QtStation::supervisor() { return impl_->supervisor; }

}  // namespace corvanta
