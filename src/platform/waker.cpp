/*
 * Lets any thread make the creating thread's event loop run a handler. On Linux, wake() adds to an
 * eventfd counter; on Windows, it sets an auto-reset event. The notifier watching either one runs
 * in that loop and calls the handler. Where neither could be made, a queued call does it.
 */
#include "platform/waker.h"

#include <QSocketNotifier>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#endif

namespace corvanta {

Waker::Waker(std::function<void()> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
#ifdef Q_OS_LINUX
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count = 0;
            // Reading the eventfd resets its counter to zero, so several wakes give one handler
            // call and the descriptor stops being readable until the next wake.
            [[maybe_unused]] const auto got = ::read(fd_, &count, sizeof count);
            handler_();
        });
    }
#endif
#ifdef Q_OS_WIN
    // Auto-reset: the notifier's wait takes the wake; many wakes before it make one.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event_ != nullptr) {
        eventNotifier_ = new QWinEventNotifier(event_, this);
        connect(eventNotifier_, &QWinEventNotifier::activated, this, [this] { handler_(); });
    }
#endif
}

Waker::~Waker() {
#ifdef Q_OS_LINUX
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
#endif
#ifdef Q_OS_WIN
    delete eventNotifier_;
    if (event_ != nullptr) CloseHandle(event_);
#endif
}

void Waker::wake() {
#ifdef Q_OS_WIN
    if (event_ != nullptr) {
        SetEvent(event_);
        return;
    }
#endif
    if (fd_ >= 0) {
#ifdef Q_OS_LINUX
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto put = ::write(fd_, &one, sizeof one);
#endif
        return;
    }
    // Reached when no eventfd or event exists: each wake queues its own handler call in this
    // object's thread.
    QMetaObject::invokeMethod(this, [this] { handler_(); }, Qt::QueuedConnection);
}

}  // namespace corvanta
