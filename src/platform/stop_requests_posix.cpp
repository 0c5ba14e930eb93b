/*
 * Turns SIGTERM, SIGINT and, when a reload is given, SIGHUP into calls on context's thread. The
 * handler only writes the signal number as one byte into a socket pair, and a QSocketNotifier on
 * the read end runs stop or reload from the event loop.
 */
#include "platform/stop_requests.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanta {

namespace {

int signalPipe[2] = {-1, -1};

// All a signal handler may do: write the signal's number where the main loop reads.
void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

bool watchStopRequests(QObject* context, std::function<void(const std::string& reason)> stop,
                       std::function<void()> reload) {
    // The pair is made once; later calls reuse it and add another notifier.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("corvanta: socketpair");
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT}) ::sigaction(number, &action, nullptr);
    if (reload) ::sigaction(SIGHUP, &action, nullptr);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [stop = std::move(stop), reload = std::move(reload)] {
                         char number = 0;
                         // One byte is read per activation; a signal that remains unread activates
                         // the notifier again.
                         if (::read(signalPipe[0], &number, 1) != 1) return;
                         if (number == SIGHUP) {
                             if (reload) reload();
                             return;
                         }
                         // Any number other than SIGINT reaches stop as SIGTERM.
                         stop(number == SIGINT ? "SIGINT" : "SIGTERM");
                     });
    return true;
}

// Nothing to wait for: POSIX does not end the process when the handler returns.
void stopRequestsDone() {}

void useStartingConsole() {}

}  // namespace corvanta
