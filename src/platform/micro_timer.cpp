#include "platform/micro_timer.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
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
    bool cleared = false;
    if (std::chrono::steady_clock::now() < deadline_) {
        if (!clearExpiry()) return;
        cleared = true;
    }
    const QPointer<MicroTimer> alive(this);
    rearmed_ = false;
    fire();
    if (!cleared && alive && !rearmed_) clearExpiry();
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

void MicroTimer::start(std::chrono::microseconds delay) {
    active_ = true;
    if (delay.count() < 1) delay = std::chrono::microseconds(1);  // zero would disarm a timerfd
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(delay.count() / 1'000'000);
        when.it_value.tv_nsec = static_cast<long>(delay.count() % 1'000'000) * 1000;
        deadline_ = std::chrono::steady_clock::now() + delay;
        rearmed_ = true;
        ::timerfd_settime(fd_, 0, &when, nullptr);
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
    if (fd_ >= 0) {
        itimerspec when{};
        rearmed_ = true;
        ::timerfd_settime(fd_, 0, &when, nullptr);
        return;
    }
#endif
    fallback_->stop();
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
