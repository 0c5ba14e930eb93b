#pragma once
// A one-shot timer with microsecond resolution for the port's character
// timing. QTimer counts whole milliseconds; a character at 19200 bit/s lasts
// 521 us, and rounding each one up to 1 ms would stretch every poll cycle.
// On Linux a timerfd watched by a QSocketNotifier gives the resolution without
// burning CPU; elsewhere a precise QTimer rounds up to the next millisecond.
#include <QObject>
#include <chrono>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace corvanta {

class MicroTimer : public QObject {
    Q_OBJECT
public:
    explicit MicroTimer(QObject* parent = nullptr);
    ~MicroTimer() override;

    // (Re)arms the timer to fire once, delay from now.
    void start(std::chrono::microseconds delay);
    void stop();
    bool isActive() const { return active_; }
    // The descriptor that turns readable when the timer expires (Linux; -1
    // elsewhere), for a caller that waits on it itself and then calls expire().
    int descriptor() const { return fd_; }
    // Handles an expiry the descriptor signalled, as the event loop would,
    // or a held deadline that has passed.
    void expire();

    // For a caller that waits for the deadline itself, in a poll() with a
    // timeout: from hold() to release() a start() only notes its deadline
    // (heldDeadline()) and the caller calls expire() once it has passed;
    // release() hands what is left of the count to the descriptor. That
    // saves the timerfd's system call on each arming a held wait ends in.
    void hold() { holding_ = true; }
    void release();
    std::optional<std::chrono::steady_clock::time_point> heldDeadline() const;

signals:
    void timeout();

private:
    void fire();
    // Reads a pending expiry off the timerfd; false when there was none.
    bool clearExpiry();

    bool active_ = false;
    // When an armed timerfd expires at the earliest, and whether an expiry
    // being handled is still to be read off it (setting the timer clears it).
    std::chrono::steady_clock::time_point deadline_{};
    bool unreadExpiry_ = false;
    // The descriptor is set to a deadline that has not been handled yet.
    bool fdArmed_ = false;
    bool holding_ = false;
    // Started while held: the deadline is ours alone, the descriptor unset.
    bool held_ = false;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
};

}  // namespace corvanta
