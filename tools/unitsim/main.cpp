// corvanta-unitsim: field units on a pseudo-terminal or a real serial line.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "corvanta_version.h"
#include "line.h"
#include "scenario.h"
#include "simulator.h"
#include "trace.h"
#include "unit.h"

using namespace corvanta::unitsim;

namespace {

// Printed in full for --help, and appended to the message for an unknown option.
constexpr const char* kUsage = R"(usage: corvanta-unitsim (--link PATH | --device PATH) [options]

The line:
  --link PATH        create a pseudo-terminal and point the symlink PATH at it
  --device PATH      use a real serial device instead
  --baud N           baud rate of a real device (default 19200)
The units (at least one of these; they add up, in this order):
  --demo             the built-in demo: units 00-31, some reporting, one alarm
  --units LIST       units that answer NAK, e.g. 00-31 or 03,05,10-12
  --scenario FILE    a scenario file (see the manual page)
  -e LINE            one scenario line, e.g. -e '05 line "Door open"'
Other:
  --clock TIME       every unit's clock starts at TIME, local "YYYY-MM-DD hh:mm:ss"
  --trace            print one line per frame received and sent
  --unplug-for MS    how long SIGUSR1 unplugs the line (default 2000)
  --help             this text
  --version          print the version and exit

SIGUSR1 unplugs the pseudo-terminal as if a USB adapter were pulled, and plugs
a new one in under the same link after --unplug-for. SIGINT and SIGTERM end
the simulator and remove the link.

The scenario files, the trace and the units' menu: see corvanta-unitsim(1).
)";

// Self-pipe: the handler writes the signal number here, and the main loop's poll() picks it up, so
// signals are acted on outside the handler.
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    // errno is saved and restored so that the write cannot change the errno the interrupted code
    // is about to inspect.
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

// Every command-line and setup error ends the process with status 2 and a message prefixed with
// the program name.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "corvanta-unitsim: %s\n", message.c_str());
    std::exit(2);
}

// A command line that lacks what the simulator needs: where to read on.
[[noreturn]] void failUsage(const std::string& message) {
    fail(message + "\nTry 'corvanta-unitsim --help'.");
}

}  // namespace

int main(int argc, char** argv) {
    std::string linkPath;
    std::string devicePath;
    int baudRate = 19200;
    int unplugMs = 2000;
    bool trace = false;
    std::optional<std::time_t> clockStart;
    Scenario scenario;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the next argument as the option's value and advances i past it; an option given
        // last fails with "needs a value".
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(option + " needs a value");
            return argv[++i];
        };
        // Every source is parsed into the same scenario in command-line order; a parse error names
        // its origin and line, as in "demo:3: ...".
        const auto add = [&](std::string_view text, std::string_view origin) {
            if (auto error = addScenarioText(scenario, text, origin)) fail(*error);
        };
        if (option == "--link") {
            linkPath = value();
        } else if (option == "--device") {
            devicePath = value();
        } else if (option == "--baud") {
            // atoi gives 0 for text that is not a number, and openDevice then rejects 0 as an
            // unsupported baud rate.
            baudRate = std::atoi(value().c_str());
        } else if (option == "--demo") {
            add(demoScenarioText(), "demo");
        } else if (option == "--units") {
            // A list such as "00-31" becomes the scenario line "00-31 nak".
            add(value() + " nak", "--units");
        } else if (option == "--scenario") {
            const std::string path = value();
            std::string text;
            if (!readFile(path, text)) fail("cannot read " + path + ": " + std::strerror(errno));
            add(text, path);
        } else if (option == "-e") {
            add(value(), "-e");
        } else if (option == "--clock") {
            clockStart = parseClockTime(value());
            if (!clockStart) fail("--clock wants a local time \"YYYY-MM-DD hh:mm:ss\" from 2000 to 2099");
        } else if (option == "--trace") {
            trace = true;
        } else if (option == "--unplug-for") {
            // A negative value is clamped to 0 when SIGUSR1 arrives, so the line is plugged in
            // again on the next loop pass.
            unplugMs = std::atoi(value().c_str());
        } else if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--version") {
            std::printf("corvanta-unitsim %s\n", corvanta::kVersion);
            return 0;
        } else {
            fail("unknown option " + option + "\n" + kUsage);
        }
    }
    // True when both are empty or both are given; exactly one of them is required.
    if (linkPath.empty() == devicePath.empty()) failUsage("give either --link PATH or --device PATH");

    Trace tracer(trace);
    Simulator simulator(scenario, tracer);
    if (simulator.unitList().empty()) failUsage("no units to emulate: give --demo, --units, --scenario or -e");
    if (clockStart) simulator.startClocks(*clockStart, std::time(nullptr));

    // Non-blocking, so the drain loop below stops at an empty pipe instead of blocking.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot create a pipe");
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Even with SA_RESTART, poll() can return EINTR, and the loop treats that as a pass with no
    // events.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGUSR1}) ::sigaction(number, &action, nullptr);
    // With SIGPIPE ignored, writing to a closed peer returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    Line line;
    std::string error;
    const bool opened = devicePath.empty() ? line.openPseudoTerminal(linkPath, error)
                                           : line.openDevice(devicePath, baudRate, error);
    if (!opened) fail(error);
    std::fprintf(stderr, "corvanta-unitsim: units %s on %s%s%s\n", simulator.unitList().c_str(),
                 line.deviceName().c_str(), linkPath.empty() ? "" : " as ", linkPath.c_str());
    tracer.line("==", "line " + line.deviceName());

    // -1 is also poll()'s infinite timeout, so no wake-up is scheduled while the line is plugged.
    int replugInMs = -1;  // while unplugged: time left until the new line
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {line.fd(), POLLIN, 0}};
        // While unplugged, only the signal pipe is polled.
        const nfds_t count = line.isOpen() ? 2 : 1;
        const auto before = std::chrono::steady_clock::now();
        const int ready = ::poll(fds, count, replugInMs);
        if (ready < 0 && errno != EINTR) fail(std::string("poll: ") + std::strerror(errno));

        // poll() can return early because of a signal, so only the time actually spent is
        // subtracted: with 2000 ms left and a wake-up after 1500 ms, 500 ms remain.
        if (replugInMs >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - before);
            replugInMs = std::max(0, replugInMs - static_cast<int>(spent.count()));
            if (replugInMs == 0) {
                if (!line.replug(error)) fail(error);
                replugInMs = -1;
                tracer.line("==", "plugged in " + line.deviceName());
            }
        }
        if (fds[0].revents & POLLIN) {
            char number = 0;
            // Drains every queued signal; several SIGUSR1 in a row unplug only once, because the
            // later ones find the line closed.
            while (::read(signalPipe[0], &number, 1) == 1) {
                if (number == SIGUSR1) {
                    // SIGUSR1 does nothing on a real device or while the line is already
                    // unplugged.
                    if (!line.isPseudoTerminal() || !line.isOpen()) continue;
                    line.unplug();
                    replugInMs = std::max(0, unplugMs);
                    tracer.line("==", "unplugged");
                } else {
                    // Any number other than SIGUSR1 is SIGINT or SIGTERM, the only other signals
                    // routed to the pipe.
                    return 0;  // the line's destructor removes the link
                }
            }
        }
        // An unplug handled above closed the descriptor this pass polled:
        // what it had ready went with it, as it would with a pulled adapter.
        const bool stillPlugged = line.isOpen() && line.fd() == fds[1].fd;
        // POLLHUP and POLLERR also lead to the read, so a vanished device shows up there as end of
        // file or as an error.
        if (count == 2 && stillPlugged && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(line.fd(), buffer, sizeof buffer);
            if (got > 0) {
                // Each chunk read is handed whole to the simulator, which returns the bytes to
                // send back, possibly none.
                const std::string reply = simulator.receive(std::string_view(buffer, static_cast<std::size_t>(got)));
                // A late unit is busy for that long: on a half-duplex line it
                // hears nothing meanwhile either.
                if (!reply.empty() && simulator.replyDelayMs() > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(simulator.replyDelayMs()));
                // A failed write is only traced, and the loop keeps running.
                if (!reply.empty() && !line.writeAll(reply)) tracer.line("==", "write failed");
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // Only a real device gets here (the simulator holds its own
                // pseudo-terminal's slave open): it was unplugged.
                fail("the line is gone: " + std::string(got == 0 ? "end of file" : std::strerror(errno)));
            }
        }
    }
}
