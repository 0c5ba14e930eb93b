// The microsecond timer on a real event loop: never early, once per arming,
// and an expiry that a re-arming overtook is not taken for the new deadline.
#include <gtest/gtest.h>

#include <poll.h>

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

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// A caller that waits for the deadline itself (the pause between polls) holds
// the timer from within the handler of the expiry that woke it: the
// descriptor must go quiet, or the caller's poll() would spin on it, and the
// held deadline is kept to the microsecond, then handed back on release.
TEST(MicroTimer, AHeldDeadlineIsTheCallersAndTheDescriptorStaysQuietUntilReleased) {
    MicroTimer timer;
    int fired = 0;
    Clock::time_point heldAt{};
    bool quietInHandler = false;
    QObject::connect(&timer, &MicroTimer::timeout, [&] {
        if (++fired == 1) {
            timer.hold();
            heldAt = Clock::now();
            timer.start(20ms);
            // Where the caller goes on to wait, still inside this handler.
            quietInHandler = !readable(timer.descriptor());
        }
    });
    timer.start(1ms);
    ASSERT_TRUE(waitFor([&] { return fired >= 1; }, 2s));
    ASSERT_TRUE(timer.heldDeadline().has_value());
    EXPECT_GE(*timer.heldDeadline() - heldAt, 20ms);
    EXPECT_TRUE(quietInHandler);

    timer.expire();  // before the deadline: nothing
    EXPECT_EQ(fired, 1);
    std::this_thread::sleep_until(*timer.heldDeadline());
    EXPECT_FALSE(readable(timer.descriptor()));
    timer.expire();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(timer.isActive());

    // Released while still counting: the event loop fires it at its deadline.
    const auto armedAt = Clock::now();
    timer.start(30ms);
    ASSERT_TRUE(timer.heldDeadline().has_value());
    timer.release();
    EXPECT_FALSE(timer.heldDeadline().has_value());
    Clock::time_point firedAt{};
    QObject::connect(&timer, &MicroTimer::timeout, [&] { firedAt = Clock::now(); });
    ASSERT_TRUE(waitFor([&] { return fired >= 3; }, 2s));
    EXPECT_GE(firedAt - armedAt, 30ms);
    waitFor([] { return false; }, 30ms);
    EXPECT_EQ(fired, 3);
}

}  // namespace
}  // namespace corvanta::e2e
