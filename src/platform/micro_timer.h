#pragma once
// A one-shot timer with microsecond resolution for the port's character
// timing. QTimer counts whole milliseconds; a character at 19200 bit/s lasts
// 521 us, and rounding each one up to 1 ms would stretch every poll cycle.
// On Linux a timerfd watched by a QSocketNotifier gives the resolution without
// burning CPU; elsewhere a precise QTimer rounds up to the next millisecond.
#include <QObject>
#include <chrono>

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
    // Handles an expiry the descriptor signalled, as the event loop would.
    void expire();

signals:
    void timeout();

private:
    void fire();
    // Reads a pending expiry off the timerfd; false when there was none.
    bool clearExpiry();

    bool active_ = false;
    // When an armed timerfd expires at the earliest, and whether it was set
    // (which clears a pending expiry) since it last fired.
    std::chrono::steady_clock::time_point deadline_{};
    bool rearmed_ = false;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
};

}  // namespace corvanta
