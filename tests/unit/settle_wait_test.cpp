#include <gtest/gtest.h>

#include <chrono>

#include "link/settle_wait.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(SettleWait, CountsAreFifthsOfAMicrosecond) {
    static_assert(settleDuration(500) == 100us);
    static_assert(settleDuration(3000) == 600us);
    static_assert(settleDuration(1) == 200ns);
    static_assert(settleDuration(0) == 0ns);
    static_assert(settleDuration(-5) == 0ns);
    static_assert(settleDuration(32767) > 6ms);
}

// Only the lower bound is a property of the wait; how late it wakes up is the
// scheduler's and is measured by the core benchmarks.
TEST(SettleWait, NeverReturnsBeforeItsDeadline) {
    SteadySettleWait wait;
    for (int count : {1, 500, 3000}) {
        for (int round = 0; round < 20; ++round) {
            const auto start = std::chrono::steady_clock::now();
            wait.settle(count);
            EXPECT_GE(std::chrono::steady_clock::now() - start, settleDuration(count)) << count;
        }
    }
}

}  // namespace
}  // namespace corvanta
