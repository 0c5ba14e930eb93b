#pragma once
// Wakes the thread that made it: wake() from any thread makes the event loop
// of the maker's thread call the handler there. Many wakes before the
// handler runs make one call. It carries no data: what crosses threads goes
// through the queues' own locks, which is also what the thread sanitizer
// sees. On Linux an eventfd watched by a socket notifier, on Windows an
// event watched by a QWinEventNotifier; elsewhere a queued call.
#include <QObject>
#include <functional>

class QSocketNotifier;
class QWinEventNotifier;

namespace corvanta {

class Waker final : public QObject {
    Q_OBJECT
public:
    explicit Waker(std::function<void()> handler, QObject* parent = nullptr);
    ~Waker() override;

    void wake();
    // Readable while a wake waits for the handler; -1 where there is none.
    int descriptor() const { return fd_; }
    // Windows: the event that is signalled while a wake waits (nullptr elsewhere).
    void* handle() const { return event_; }

private:
    std::function<void()> handler_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    void* event_ = nullptr;
    QWinEventNotifier* eventNotifier_ = nullptr;
};

}  // namespace corvanta
