// The microsecond timer on a real event loop: never early, once per arming,
// and an expiry that a re-arming overtook is not taken for the new deadline.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "event_wait.h"
#include "platform/micro_timer.h"

namespace corvanta::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(MicroTimer, FiresOnceNotBeforeItsDeadlineAndNotAgain) {
    for (const bool rearmInHandler : {false, true}) {
        MicroTimer timer;
        int fired = 0;
        Clock::time_point firedAt{};
        QObject::connect(&timer, &MicroTimer::timeout, [&] {
            if (++fired == 1) {
                firedAt = Clock::now();
                if (rearmInHandler) timer.start(30ms);
            }
        });
        const auto armedAt = Clock::now();
        timer.start(2ms);
        ASSERT_TRUE(waitFor([&] { return fired >= 1; }, 2s));
        EXPECT_GE(firedAt - armedAt, 2ms);
        // Left alone, a fired one-shot stays quiet however long the loop runs;
        // re-armed, it fires once more at its new deadline.
        waitFor([] { return false; }, 80ms);
        EXPECT_EQ(fired, rearmInHandler ? 2 : 1) << "re-armed in handler: " << rearmInHandler;
        EXPECT_FALSE(timer.isActive());
    }
}

TEST(MicroTimer, ExpiryOvertakenByARearmingWaitsForTheNewDeadline) {
    MicroTimer timer;
    int fired = 0;
    Clock::time_point firedAt{};
    QObject::connect(&timer, &MicroTimer::timeout, [&] {
        ++fired;
        firedAt = Clock::now();
    });
    timer.start(1ms);
    std::this_thread::sleep_for(5ms);  // expired, and the loop has not seen it
    const auto rearmedAt = Clock::now();
    timer.start(40ms);
    ASSERT_TRUE(waitFor([&] { return fired >= 1; }, 2s));
    EXPECT_GE(firedAt - rearmedAt, 40ms);
    waitFor([] { return false; }, 30ms);
    EXPECT_EQ(fired, 1);
}

TEST(MicroTimer, StoppedBeforeTheLoopSawItsExpiryNeverFires) {
    MicroTimer timer;
    int fired = 0;
    QObject::connect(&timer, &MicroTimer::timeout, [&] { ++fired; });
    timer.start(1ms);
    std::this_thread::sleep_for(5ms);
    timer.stop();
    waitFor([] { return false; }, 30ms);
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace corvanta::e2e
