/*
 * Waits out a settle count on a waitable timer, preferring a high-resolution timer, falling back
 * to an ordinary one, and sleeping 1 ms at a time when neither can be had. Each pass of the loop
 * waits only what is left until a deadline fixed at the start.
 */
#include "platform/windows/timer_settle_wait.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace corvanta {

TimerSettleWait::TimerSettleWait() {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // If the high-resolution flag is refused, an ordinary timer is tried; if that also fails,
    // timer_ stays null and settle falls back to Sleep.
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

TimerSettleWait::~TimerSettleWait() {
    if (timer_ != nullptr) CloseHandle(timer_);
}

void TimerSettleWait::settle(int count) {
    const auto duration = settleDuration(count);
    if (duration <= std::chrono::nanoseconds::zero()) return;
    // The deadline is taken once, so a timer that fires early only costs another pass, and the
    // total wait is never shorter than asked.
    const auto until = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;  // the timer's 100 ns
        LARGE_INTEGER due;
        // A negative due time is relative, in 100 ns ticks rounded up: 350 ns left gives 4 ticks,
        // so due is -4.
        due.QuadPart = -std::max<long long>(std::chrono::ceil<Ticks>(until - now).count(), 1);
        if (timer_ == nullptr || !SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) ||
            WaitForSingleObject(timer_, INFINITE) != WAIT_OBJECT_0) {
            Sleep(1);  // no timer to be had: a millisecond, which is never too short
        }
    }
}

}  // namespace corvanta
