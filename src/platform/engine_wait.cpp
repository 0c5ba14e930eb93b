#include "platform/engine_wait.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#endif

namespace corvanta {

namespace {

#ifdef Q_OS_LINUX
// steady_clock is CLOCK_MONOTONIC on Linux: a deadline is set and slept to
// as it is, never rounded and never early.
timespec monotonicTimespec(EngineWait::TimePoint when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return t;
}
#endif

#ifdef Q_OS_WIN
// A timer as fine as the system grants: the high-resolution kind where it
// exists (Windows 10 1803 on; wine refuses it), a plain one otherwise.
HANDLE makeTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer;
}

// Relative to now in the timer's 100 ns units, rounded up so that it never
// ends before the deadline; what is due already is due in one unit.
void armTimer(HANDLE timer, EngineWait::TimePoint when) {
    const auto left = when - std::chrono::steady_clock::now();
    const auto ticks = std::chrono::ceil<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(left).count();
    LARGE_INTEGER due;
    due.QuadPart = -std::max<long long>(ticks, 1);
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
}
#endif

}  // namespace

EngineWait::EngineWait(QObject* parent) : QObject(parent) {
#ifdef Q_OS_LINUX
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &EngineWait::fired);
        return;
    }
#endif
#ifdef Q_OS_WIN
    timer_ = makeTimer();
    waitTimer_ = makeTimer();
    if (timer_ != nullptr && waitTimer_ != nullptr) {
        timerNotifier_ = new QWinEventNotifier(timer_, this);
        connect(timerNotifier_, &QWinEventNotifier::activated, this, &EngineWait::fired);
        return;
    }
#endif
    fallback_ = new QTimer(this);
    fallback_->setSingleShot(true);
    fallback_->setTimerType(Qt::PreciseTimer);
    connect(fallback_, &QTimer::timeout, this, &EngineWait::fired);
}

EngineWait::~EngineWait() {
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        delete notifier_;
        ::close(fd_);
    }
#endif
#ifdef Q_OS_WIN
    delete timerNotifier_;
    if (timer_ != nullptr) CloseHandle(timer_);
    if (waitTimer_ != nullptr) CloseHandle(waitTimer_);
#endif
}

void EngineWait::setDeadline(Slot slot, TimePoint when) {
    deadlines_[slot] = when;
    if (holds_ == 0) sync();
}

void EngineWait::clearDeadline(Slot slot) {
    // The event loop's timer is left as it is: told again, the kernel would
    // cost a system call on every tick that stops a count; set for a deadline
    // nobody has any more, it wakes the loop once for nothing.
    deadlines_[slot].reset();
}

std::optional<EngineWait::TimePoint> EngineWait::earliest() const {
    std::optional<TimePoint> first;
    for (const auto& when : deadlines_) {
        if (when && (!first || *when < *first)) first = when;
    }
    return first;
}

bool EngineWait::runDue() {
    const auto now = std::chrono::steady_clock::now();
    bool ran = false;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!deadlines_[slot] || now < *deadlines_[slot]) continue;
        deadlines_[slot].reset();
        ran = true;
        if (handlers_[slot]) handlers_[slot]();
    }
    return ran;
}

void EngineWait::release() {
    if (holds_ > 0 && --holds_ == 0) sync();
}

void EngineWait::sync() {
    const auto first = earliest();
    if (!first || first == armedFor_) return;
    armedFor_ = first;
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        itimerspec when{};
        when.it_value = monotonicTimespec(*first);
        // Zero would disarm it: a deadline at the clock's origin is long past anyway.
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
        return;
    }
#endif
#ifdef Q_OS_WIN
    if (timerNotifier_ != nullptr) {
        armTimer(timer_, *first);
        return;
    }
#endif
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first - std::chrono::steady_clock::now());
    fallback_->start(static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
}

void EngineWait::fired() {
#ifdef Q_OS_LINUX
    if (fd_ >= 0) {
        std::uint64_t expirations = 0;
        if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;  // re-set since
    }
#endif
    armedFor_.reset();
    // What the handlers set is handed to the kernel once, when they are done.
    const QPointer<EngineWait> alive(this);
    hold();
    runDue();
    if (alive && afterDue_) afterDue_();
    if (alive) release();
}

bool EngineWait::wait(WaitSource* fds, std::size_t count) {
#if defined(Q_OS_WIN)
    if (waitTimer_ == nullptr) return false;
    const auto until = earliest();
    if (count == 0 && !until) return false;
    if (until) armTimer(waitTimer_, *until);
    if (count == 0) return WaitForSingleObject(waitTimer_, INFINITE) == WAIT_OBJECT_0;
    if (count + 1 > MAXIMUM_WAIT_OBJECTS) return false;
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (std::size_t i = 0; i < count; ++i) {
        handles[i] = fds[i].handle;
        fds[i].signalled = false;
    }
    DWORD n = static_cast<DWORD>(count);
    if (until) handles[n++] = waitTimer_;
    const DWORD got = WaitForMultipleObjects(n, handles, FALSE, INFINITE);
    if (got >= WAIT_OBJECT_0 + n) return false;
    const std::size_t index = got - WAIT_OBJECT_0;
    if (index < count) fds[index].signalled = true;
    return true;
#elif defined(Q_OS_LINUX)
    const auto until = earliest();
    if (count == 0) {
        if (!until) return false;
        const timespec when = monotonicTimespec(*until);
        // Ends at the deadline, never before; an interrupted sleep sleeps on.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
        }
        return true;
    }
    timespec timeout{};
    if (until) {
        const auto left = std::max(*until - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    if (::ppoll(fds, count, until ? &timeout : nullptr, nullptr) < 0) return errno == EINTR;
    return true;
#else
    (void)fds;
    (void)count;
    return false;
#endif
}

}  // namespace corvanta
