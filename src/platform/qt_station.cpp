#include "platform/qt_station.h"

#include "station/dispatch.h"
#include "link/port_setup.h"
#include "link/settle_wait.h"
#include "monitor/poll.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_system_clock.h"
#include "platform/qt_timer.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "supervision/supervisor.h"

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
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
    }

    QtSerialPort port;
    QtTimer pollTimer;  // `Timer`
    QtTimer watchdog;   // `Timer1`
    SteadySettleWait settleWait;
    QtSystemClock clock;
    Station station;
    SystemLog systemLog;
    Supervisor supervisor;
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
    connect(&impl_->pollTimer, &QtTimer::timeout, this,
            [&s, &port] { port.runPacedHandler([&s] { pollTick(s); }); });
    Supervisor& supervisor = impl_->supervisor;
    connect(&impl_->watchdog, &QtTimer::timeout, this, [&s, &supervisor] {
        onWatchdog(s);
        supervisor.tick();
    });
    port.setEventHandler([&s](int event) { onCommEvent(s, event); });
    connect(&impl_->port, &QtSerialPort::portLost, this, [&s] { onPortLost(s); });
}

QtStation::~QtStation() = default;

Station& QtStation::station() { return impl_->station; }

QtSerialPort& QtStation::serialPort() { return impl_->port; }

Supervisor& QtStation::supervisor() { return impl_->supervisor; }

}  // namespace corvanta
