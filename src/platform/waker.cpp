#include "platform/waker.h"

#include <QSocketNotifier>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/eventfd.h>
#include <unistd.h>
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
            [[maybe_unused]] const auto got = ::read(fd_, &count, sizeof count);
            handler_();
        });
    }
#endif
}

Waker::~Waker() {
#ifdef Q_OS_LINUX
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
#endif
}

void Waker::wake() {
    if (fd_ >= 0) {
#ifdef Q_OS_LINUX
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto put = ::write(fd_, &one, sizeof one);
#endif
        return;
    }
    QMetaObject::invokeMethod(this, [this] { handler_(); }, Qt::QueuedConnection);
}

}  // namespace corvanta
