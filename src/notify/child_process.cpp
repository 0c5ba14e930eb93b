#include "notify/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace corvanta::notify {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A descriptor that becomes readable when the child ends (Linux 5.3 and
// later), so the wait needs no timer; without one the wait looks every 100 ms.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void keep(std::string& output, const char* data, std::size_t length) {
    if (output.size() < kOutputBound) output.append(data, std::min(length, kOutputBound - output.size()));
}

// Reads what is there without waiting; false once the pipe is at its end.
bool drain(int fd, std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            keep(output, buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

}  // namespace

ChildRun runChild(const std::vector<std::string>& arguments, const std::string& input, std::chrono::seconds timeout) {
    ChildRun run;
    int pair[2];
    int pipeEnds[2];
    // stdin is a socket pair rather than a pipe: send() with MSG_NOSIGNAL
    // cannot raise SIGPIPE in the notifier when the program does not read it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        run.code = errno;
        return run;
    }
    Fd toChild{pair[0]}, childIn{pair[1]};
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.code = errno;
        return run;
    }
    Fd fromChild{pipeEnds[0]}, childOut{pipeEnds[1]};

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, childIn.fd, 0);
    ::posix_spawn_file_actions_adddup2(&actions, childOut.fd, 1);
    ::posix_spawn_file_actions_adddup2(&actions, childOut.fd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of the notifier's (broker socket, queue files) reaches the program.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // A group of its own, so the time-out kills what it started too; the
    // notifier's blocked or ignored signals are not the program's.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) sigaddset(&defaults, signal);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        run.code = started;
        return run;
    }
    childIn.reset();
    childOut.reset();
    ::fcntl(toChild.fd, F_SETFL, ::fcntl(toChild.fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromChild.fd, F_SETFL, ::fcntl(fromChild.fd, F_GETFL) | O_NONBLOCK);
    Fd pidFd{openPidFd(pid)};

    const Clock::time_point deadline = Clock::now() + timeout;
    std::size_t written = 0;
    if (input.empty()) toChild.reset();
    int status = 0;
    bool broken = false;  // poll() itself failed: end the program rather than wait blind
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || broken) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.end = ChildRun::End::TimedOut;
            drain(fromChild.fd, run.output);
            return run;
        }
        pollfd watched[3];
        nfds_t count = 0;
        if (toChild.fd >= 0) watched[count++] = {toChild.fd, POLLOUT, 0};
        if (fromChild.fd >= 0) watched[count++] = {fromChild.fd, POLLIN, 0};
        if (pidFd.fd >= 0) watched[count++] = {pidFd.fd, POLLIN, 0};
        const long wait = pidFd.fd >= 0 ? left.count() : std::min<long>(left.count(), 100);
        if (::poll(watched, count, static_cast<int>(wait)) < 0 && errno != EINTR) {
            broken = true;
            continue;
        }
        if (toChild.fd >= 0) {
            const ssize_t sent =
                ::send(toChild.fd, input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) written += static_cast<std::size_t>(sent);
            // Done, or the program closed its input without reading it all: its exit status tells.
            if (written == input.size() || (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                toChild.reset();
        }
        if (fromChild.fd >= 0 && !drain(fromChild.fd, run.output)) fromChild.reset();
    }
    // What it wrote just before it ended; a process it left behind holding
    // the pipe is not waited for.
    if (fromChild.fd >= 0) drain(fromChild.fd, run.output);
    if (WIFEXITED(status)) {
        run.end = ChildRun::End::Exited;
        run.code = WEXITSTATUS(status);
    } else {
        run.end = ChildRun::End::Signalled;
        run.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return run;
}

}  // namespace corvanta::notify
