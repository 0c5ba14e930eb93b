/*
 * Linux side of the client thread's wait: two nonblocking eventfds act as the wake and stop
 * signals, and wait() polls them alongside the MQTT socket. A signal adds to an eventfd's counter,
 * which stays readable until read, so a signal given while the thread is busy is seen at its next
 * wait. wait() clears the stop signal itself but leaves the wake set for takeWake().
 */
#include "platform/site_client_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace corvanta {

namespace {

void signal(int fd) {
    const std::uint64_t one = 1;
    // A full counter still wakes the reader; nothing else can fail here.
    (void)!::write(fd, &one, sizeof one);
}

// One read returns and zeroes the whole counter, so any number of signals clear at once; on a zero
// counter the nonblocking read just fails.
void drain(int fd) {
    std::uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
}

}  // namespace

SiteClientWait::~SiteClientWait() { close(); }

bool SiteClientWait::open(std::string& error) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ >= 0 && stop_ >= 0) return true;
    error = std::strerror(errno);
    // close() releases whichever eventfd did open, so a failed open leaves both at -1.
    close();
    return false;
}

void SiteClientWait::close() {
    for (std::intptr_t* fd : {&wake_, &stop_}) {
        if (*fd >= 0) ::close(static_cast<int>(*fd));
        *fd = -1;
    }
}

void SiteClientWait::wake() { signal(static_cast<int>(wake_)); }
void SiteClientWait::stop() { signal(static_cast<int>(stop_)); }
void SiteClientWait::takeWake() { drain(static_cast<int>(wake_)); }

SiteClientWait::Ready SiteClientWait::wait(int socket, bool wantWrite, bool listenWake,
                                           std::chrono::milliseconds timeout) {
    // A negative descriptor is not listened to.
    pollfd fds[3] = {{listenWake ? static_cast<int>(wake_) : -1, POLLIN, 0},
                     {static_cast<int>(stop_), POLLIN, 0},
                     {socket, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
    // With no socket only the wake and stop entries are polled; with listenWake false the wake's
    // -1 is skipped, so only stop, the socket or the timeout end the wait.
    const int ready = ::poll(fds, socket >= 0 ? 3 : 2, static_cast<int>(timeout.count()));
    Ready result;
    if (ready < 0) {
        result.failed = true;
        return result;
    }
    result.any = ready > 0;
    result.wake = (fds[0].revents & POLLIN) != 0;
    result.stop = (fds[1].revents & POLLIN) != 0;
    if (result.stop) drain(static_cast<int>(stop_));
    result.read = (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    result.write = (fds[2].revents & POLLOUT) != 0;
    return result;
}

std::string socketErrorText(int code) { return std::strerror(code); }

bool processRunning(long long pid) {
    // Refuses an id that pid_t cannot hold rather than signalling a truncated one; signal 0 only
    // checks that the process exists.
    if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
    // Another user's process cannot be signalled, and runs all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace corvanta
