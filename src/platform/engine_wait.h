#pragma once
// The one wait of the line engine's thread. Whatever counts time for the line
// (the port's look at the character it wrote, the pause between polls, the
// watchdog's second) only reports its deadline to a slot here, with the
// handler to run once it has passed; the line and the wake-ups are
// descriptors the waiter lists. The thread waits on them in one of two ways:
//  - wait() blocks right here until the earliest deadline or until one of
//    the descriptors it is given turns readable (ppoll; given none, a plain
//    sleep to the deadline). The caller then reads the line or runs what is
//    due (runDue()). Meanwhile (hold()) no deadline is set in the kernel:
//    the wait's own timeout is the timer.
//  - Qt's event loop, for everything that is not the line's: the earliest
//    deadline is handed to one timerfd the loop watches, which runs what is
//    due and then the afterDue hook, where the caller may take the thread
//    into waits of its own again.
// On Windows a waitable timer (high resolution where the system grants one)
// takes the timerfd's place and wait() is one WaitForMultipleObjects over the
// given handles and a second timer. Elsewhere a precise QTimer stands in for
// the timerfd (whole milliseconds) and wait() reports that it cannot wait.
#include <QObject>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

struct pollfd;
class QSocketNotifier;
class QTimer;
class QWinEventNotifier;

namespace corvanta {

// What wait() listens to, as the system names it: a pollfd (its revents
// filled in), or on Windows an object handle and whether it was the one
// that ended the wait.
#ifdef Q_OS_WIN
struct WaitSource {
    void* handle = nullptr;
    bool signalled = false;
};
#else
using WaitSource = pollfd;
#endif

class EngineWait final : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum Slot : int { PortSlot, PollTickSlot, WatchdogSlot, kSlotCount };

    explicit EngineWait(QObject* parent = nullptr);
    ~EngineWait() override;

    void setHandler(Slot slot, std::function<void()> handler) { handlers_[slot] = std::move(handler); }
    void setAfterDue(std::function<void()> hook) { afterDue_ = std::move(hook); }

    void setDeadline(Slot slot, TimePoint when);
    void clearDeadline(Slot slot);
    std::optional<TimePoint> deadline(Slot slot) const { return deadlines_[slot]; }
    std::optional<TimePoint> earliest() const;
    // Runs, in slot order, the handler of every slot whose deadline has
    // passed, the deadline cleared first (a handler may set it again).
    // True when any ran.
    bool runDue();

    // From hold() to release() the deadlines are the holder's; the last
    // release() hands the earliest one to the event loop. Holds nest.
    void hold() { ++holds_; }
    void release();

    // Blocks until the earliest deadline has passed or one of the count
    // sources turns readable (or signalled); with no
    // descriptor, sleeps to the deadline. False when it cannot wait: no
    // deadline and nothing to listen to, an error of the wait, or no such
    // wait on this system. An interrupted wait returns true early.
    bool wait(WaitSource* sources, std::size_t count);

    // The timerfd the event loop watches (-1 where there is none), for tests.
    int descriptor() const { return fd_; }

private:
    // Hands the earliest deadline to the event loop's timer, when it is not
    // the one already set there.
    void sync();
    void fired();

    std::array<std::optional<TimePoint>, kSlotCount> deadlines_{};
    std::array<std::function<void()>, kSlotCount> handlers_{};
    std::function<void()> afterDue_;
    int holds_ = 0;
    // What the timerfd is set to; none: unset, or fired and not set since.
    std::optional<TimePoint> armedFor_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
    // Windows: the event loop's timer and its notifier, and wait()'s own timer.
    void* timer_ = nullptr;
    void* waitTimer_ = nullptr;
    QWinEventNotifier* timerNotifier_ = nullptr;
};

}  // namespace corvanta
