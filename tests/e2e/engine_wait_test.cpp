// The engine's one wait on a real event loop: a deadline's handler runs
// never early, once per setting, an expiry that a later setting overtook is
// not taken for the new deadline, and a holder's own wait sets nothing in the
// kernel and ends at the deadline.
#include <gtest/gtest.h>

#include <poll.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "event_wait.h"
#include "platform/engine_wait.h"

namespace corvanta::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(EngineWait, RunsADeadlineOnceNotBeforeItAndNotAgain) {
    for (const bool setAgainInHandler : {false, true}) {
        EngineWait wait;
        int ran = 0;
        Clock::time_point ranAt{};
        wait.setHandler(EngineWait::PortSlot, [&] {
            if (++ran == 1) {
                ranAt = Clock::now();
                if (setAgainInHandler) wait.setDeadline(EngineWait::PortSlot, Clock::now() + 30ms);
            }
        });
        const auto setAt = Clock::now();
        wait.setDeadline(EngineWait::PortSlot, setAt + 2ms);
        ASSERT_TRUE(waitFor([&] { return ran >= 1; }, 2s));
        EXPECT_GE(ranAt - setAt, 2ms);
        // Left alone, a deadline that has run stays quiet however long the
        // loop runs; set again, it runs once more at its new time.
        waitFor([] { return false; }, 80ms);
        EXPECT_EQ(ran, setAgainInHandler ? 2 : 1) << "set again in handler: " << setAgainInHandler;
        EXPECT_FALSE(wait.deadline(EngineWait::PortSlot).has_value());
    }
}

// Slots are independent: the earliest is the loop's, a later one still runs
// at its own time, and a later setting of the same slot overtakes an expiry
// the loop has not seen yet.
TEST(EngineWait, EachSlotRunsAtItsOwnLatestDeadline) {
    EngineWait wait;
    std::vector<std::pair<int, Clock::time_point>> ran;
    for (const auto slot : {EngineWait::PortSlot, EngineWait::PollTickSlot, EngineWait::WatchdogSlot}) {
        wait.setHandler(slot, [&ran, slot] { ran.emplace_back(slot, Clock::now()); });
    }
    const auto setAt = Clock::now();
    wait.setDeadline(EngineWait::WatchdogSlot, setAt + 30ms);
    wait.setDeadline(EngineWait::PortSlot, setAt + 1ms);
    std::this_thread::sleep_for(5ms);  // expired, and the loop has not seen it
    wait.setDeadline(EngineWait::PortSlot, Clock::now() + 40ms);
    wait.setDeadline(EngineWait::PollTickSlot, setAt + 10ms);
    ASSERT_TRUE(waitFor([&] { return ran.size() >= 3; }, 2s));
    waitFor([] { return false; }, 30ms);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].first, EngineWait::PollTickSlot);
    EXPECT_GE(ran[0].second - setAt, 10ms);
    EXPECT_EQ(ran[1].first, EngineWait::WatchdogSlot);
    EXPECT_GE(ran[1].second - setAt, 30ms);
    EXPECT_EQ(ran[2].first, EngineWait::PortSlot);
    EXPECT_GE(ran[2].second - setAt, 45ms);
}

TEST(EngineWait, ClearedBeforeTheLoopSawItsExpiryNeverRuns) {
    EngineWait wait;
    int ran = 0;
    wait.setHandler(EngineWait::PollTickSlot, [&] { ++ran; });
    wait.setDeadline(EngineWait::PollTickSlot, Clock::now() + 1ms);
    std::this_thread::sleep_for(5ms);
    wait.clearDeadline(EngineWait::PollTickSlot);
    waitFor([] { return false; }, 30ms);
    EXPECT_EQ(ran, 0);
}

// A holder that waits for the deadlines itself (the pause between polls):
// nothing is set in the kernel for a deadline set while it holds, so the
// loop's descriptor stays quiet; its own wait ends at the deadline, never
// before, also when listening to a descriptor; released with a deadline
// still counting, the event loop runs it at its time.
TEST(EngineWait, AHoldersDeadlinesAreItsOwnUntilReleased) {
    EngineWait wait;
    int ran = 0;
    wait.setHandler(EngineWait::PortSlot, [&] { ++ran; });
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening);
        wait.hold();
        const auto setAt = Clock::now();
        wait.setDeadline(EngineWait::PortSlot, setAt + 20ms);
        pollfd fds[1] = {{pipeFds[0], POLLIN, 0}};
        do {
            ASSERT_TRUE(wait.wait(listening ? fds : nullptr, listening ? 1 : 0));
        } while (Clock::now() < setAt + 20ms && listening);
        EXPECT_GE(Clock::now() - setAt, 20ms);
        EXPECT_FALSE(readable(wait.descriptor()));
        EXPECT_TRUE(wait.runDue());
        wait.release();
    }
    EXPECT_EQ(ran, 2);
    // A descriptor that turns readable ends the wait before the deadline.
    wait.hold();
    wait.setDeadline(EngineWait::PortSlot, Clock::now() + 5s);
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    pollfd fds[1] = {{pipeFds[0], POLLIN, 0}};
    ASSERT_TRUE(wait.wait(fds, 1));
    EXPECT_TRUE(fds[0].revents & POLLIN);
    EXPECT_FALSE(wait.runDue());

    const auto setAt = Clock::now();
    wait.setDeadline(EngineWait::PortSlot, setAt + 30ms);
    wait.release();
    Clock::time_point ranAt{};
    wait.setHandler(EngineWait::PortSlot, [&] {
        ++ran;
        ranAt = Clock::now();
    });
    ASSERT_TRUE(waitFor([&] { return ran >= 3; }, 2s));
    EXPECT_GE(ranAt - setAt, 30ms);
    waitFor([] { return false; }, 30ms);
    EXPECT_EQ(ran, 3);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace corvanta::e2e
