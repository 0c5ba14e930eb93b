#include "link/settle_wait.h"

#include <thread>

namespace corvanta {

void SteadySettleWait::settle(int count) {
    const auto duration = settleDuration(count);
    if (duration <= std::chrono::nanoseconds::zero()) return;
    // A sleep may end early where the system sleeps in coarser steps than
    // the wait (MinGW's sleeps are whole milliseconds, rounded down): what is
    // left is slept again, so the wait never ends before its deadline.
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

}  // namespace corvanta
