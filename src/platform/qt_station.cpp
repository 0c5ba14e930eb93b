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

namespace corvanta {

struct QtStation::Impl {
    Impl(Shell& shell, Beeper& beeper)
        : pollTimer(kPollIntervalMs, false),
          watchdog(kWatchdogIntervalMs, true),
          station(port, pollTimer, watchdog, settleWait, clock, shell, beeper,
                  std::filesystem::path(logFolder().toStdString())),
          supervisor(station, monotonic, &systemLog) {
        supervisor.setSilentAfterSeconds(silentAfterSeconds());
    }

    QtSerialPort port;
    QtTimer pollTimer;  // `Timer`
    QtTimer watchdog;   // `Timer1`
    SteadySettleWait settleWait;
    QtSystemClock clock;
    Station station;
    SteadyMonotonicClock monotonic;
    SystemLog systemLog;
    Supervisor supervisor;
};

QtStation::QtStation(Shell& shell, Beeper& beeper, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(shell, beeper)) {
    Station& s = impl_->station;
    connect(&impl_->pollTimer, &QtTimer::timeout, this, [&s] { pollTick(s); });
    Supervisor& supervisor = impl_->supervisor;
    connect(&impl_->watchdog, &QtTimer::timeout, this, [&s, &supervisor] {
        watchdogTick(s);
        supervisor.tick();
    });
    connect(&impl_->port, &QtSerialPort::commEvent, this, [&s](int event) { onCommEvent(s, event); });
    connect(&impl_->port, &QtSerialPort::portLost, this, [&s] { onPortLost(s); });
}

QtStation::~QtStation() = default;

Station& QtStation::station() { return impl_->station; }

QtSerialPort& QtStation::serialPort() { return impl_->port; }

Supervisor& QtStation::supervisor() { return impl_->supervisor; }

}  // namespace corvanta
