#include "platform/micro_timer.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace corvanta {

MicroTimer::MicroTimer(QObject* parent) : QObject(parent) {
#ifdef Q_OS_LINUX
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &MicroTimer::expire);
        return;
    }
#endif
    fallback_ = new QTimer(this);
    fallback_->setSingleShot(true);
    fallback_->setTimerType(Qt::PreciseTimer);
    connect(fallback_, &QTimer::timeout, this, &MicroTimer::fire);
}

void MicroTimer::expire() {
#ifdef Q_OS_LINUX
    if (held_) {
        if (std::chrono::steady_clock::now() < deadline_) return;
        held_ = false;
        fire();
        return;
    }
    if (!active_) {
        clearExpiry();
        return;
    }
    // Past the deadline the expiry is certain, and a handler that re-arms
    // the timer (the poll timer and the character timer do on every tick)
    // clears the descriptor with that same call: the read is left to the
    // case where nobody did, one system call less per tick. Before the
    // deadline only a read tells a stale expiry (the timer was re-armed
    // after it fired) from a real one.
    if (std::chrono::steady_clock::now() < deadline_) {
        if (!clearExpiry()) return;
    } else {
        unreadExpiry_ = true;
    }
    fdArmed_ = false;  // a one-shot that fired is unset
    const QPointer<MicroTimer> alive(this);
    fire();
    if (alive && unreadExpiry_) {
        clearExpiry();
        unreadExpiry_ = false;
    }
#else
    fire();
#endif
}

MicroTimer::~MicroTimer() {
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        delete notifier_;
        ::close(fd_);
    }
#endif
}

#ifdef Q_OS_LINUX
namespace {

void setTimerfd(int fd, std::chrono::microseconds delay) {
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(delay.count() / 1'000'000);
    when.it_value.tv_nsec = static_cast<long>(delay.count() % 1'000'000) * 1000;
    ::timerfd_settime(fd, 0, &when, nullptr);
}

}  // namespace
#endif

void MicroTimer::start(std::chrono::microseconds delay) {
    active_ = true;
    if (delay.count() < 1) delay = std::chrono::microseconds(1);  // zero would disarm a timerfd
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        deadline_ = std::chrono::steady_clock::now() + delay;
        // A descriptor still set would fire on its old deadline: only an
        // unset one can be left alone.
        if (holding_ && !fdArmed_) {
            // The expiry being handled further up (this start may come from
            // its handler) would keep the descriptor readable.
            if (unreadExpiry_) {
                clearExpiry();
                unreadExpiry_ = false;
            }
            held_ = true;
            return;
        }
        held_ = false;
        unreadExpiry_ = false;  // setting the timer clears it
        fdArmed_ = true;
        setTimerfd(fd_, delay);
        return;
    }
#endif
    fallback_->start(static_cast<int>((delay.count() + 999) / 1000));
}

void MicroTimer::stop() {
    // A one-shot that has fired is disarmed already; telling the kernel
    // again would cost a system call on every tick that stops its timer.
    if (!active_) return;
    active_ = false;
#ifdef Q_OS_LINUX
    held_ = false;
    if (fd_ >= 0) {
        if (!fdArmed_) return;
        itimerspec when{};
        unreadExpiry_ = false;
        fdArmed_ = false;
        ::timerfd_settime(fd_, 0, &when, nullptr);
        return;
    }
#endif
    fallback_->stop();
}

void MicroTimer::release() {
    holding_ = false;
#ifdef Q_OS_LINUX
    if (!held_) return;
    held_ = false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - std::chrono::steady_clock::now());
    unreadExpiry_ = false;
    fdArmed_ = true;
    setTimerfd(fd_, std::max(left, std::chrono::microseconds(1)));
#endif
}

std::optional<std::chrono::steady_clock::time_point> MicroTimer::heldDeadline() const {
    if (!held_) return std::nullopt;
    return deadline_;
}

bool MicroTimer::clearExpiry() {
#ifdef Q_OS_LINUX
    std::uint64_t expirations = 0;
    return ::read(fd_, &expirations, sizeof expirations) == sizeof expirations;
#else
    return false;
#endif
}

void MicroTimer::fire() {
    if (!active_) return;
    active_ = false;
    emit timeout();
}

}  // namespace corvanta
