#include "link/settle_wait.h"

#include <thread>

namespace corvanta {

void SteadySettleWait::settle(int count) {
    const auto duration = settleDuration(count);
    if (duration <= std::chrono::nanoseconds::zero()) return;
    // sleep_until re-checks the clock after each wake-up, so an early or
    // interrupted wake-up sleeps again for the rest.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + duration);
}

}  // namespace corvanta
