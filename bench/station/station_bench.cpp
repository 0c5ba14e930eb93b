// The station over a pseudo-terminal against the unit simulator:
//  - the delay from writing a character to its send-complete event;
//  - the poll cycle period with 32 and 64 answering units, against the ideal
//    of 45 ms + 6 character times + the two settle waits per unit;
//  - the station's CPU time while it polls.
// Usage: corvanta-bench-station [--cycles N]
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

#include "fakes.h"
#include "link/port_setup.h"
#include "monitor/unit_log.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_station.h"
#include "platform/settings.h"
#include "protocol/session.h"

using namespace corvanta;
using Clock = std::chrono::steady_clock;

namespace {

// Pumps the Qt event loop until done() holds, returning false if the timeout passes first; done()
// is checked before the deadline, so a condition that already holds returns true at once.
template <typename Condition>
bool runUntil(Condition done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    // One wake-up at the deadline only: a periodic nudge would add its own
    // wake-ups to the station's CPU time being measured.
    QTimer nudge;
    nudge.setSingleShot(true);
    nudge.start(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // WaitForMoreEvents blocks until some event arrives, and the single-shot nudge makes sure
        // one arrives at the timeout, so the deadline check is reached even on a silent line.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User plus system time of this process only; the simulator runs as a child process, and
// RUSAGE_SELF does not count children.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each indicator update for unit 0 is stamped, one per reply from unit 0, so the gap between two
// stamps is one whole poll cycle; updates for other units are ignored.
class TimingShell final : public testing::WindowlessShell {
public:
    void setUnitIndicator(int unit, IndicatorColour) override {
        if (unit == 0) unitZeroReplies.push_back(Clock::now());
    }
    void setConnectionPanel(const std::string&) override {}
    void setLogProblem(const std::string& text) override {
        if (!text.empty()) std::fprintf(stderr, "log: %s\n", text.c_str());
    }
    void showMessage(const std::string&, const std::string& text) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    void showMain() override {}
    std::vector<Clock::time_point> unitZeroReplies;
};

class SilentBeeper final : public Beeper {
public:
    void beep() override {}
};

// Keeps one character in flight: each send-complete event records the delay since its write and
// then writes the next, until `characters` delays are gathered.
void sendCompleteDelay(int characters) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    const QString name = QString::fromLocal8Bit(ttyname(slave));
    // Only the name of the slave end is needed, because the port opens the device itself by that
    // name; the master stays open to take what is sent.
    close(slave);
    QtSerialPort port([&](int) { return name; });
    std::string error;
    if (!port.open(1, "19200,n,8,1", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    std::vector<double> delays;
    Clock::time_point written;
    QObject::connect(&port, &QtSerialPort::commEvent, [&](int event) {
        if (event != CommSendComplete) return;
        delays.push_back(std::chrono::duration<double, std::micro>(Clock::now() - written).count());
        char sink[64];
        // Draining the master keeps the pseudo-terminal's buffer from filling, which would hold
        // back later send-complete events.
        [[maybe_unused]] auto got = read(master, sink, sizeof sink);
        if (static_cast<int>(delays.size()) < characters) {
            written = Clock::now();
            port.writeChar('U');
        }
    });
    written = Clock::now();
    port.writeChar('U');
    runUntil([&] { return static_cast<int>(delays.size()) >= characters; }, std::chrono::seconds(60));
    std::sort(delays.begin(), delays.end());
    const double mean = std::accumulate(delays.begin(), delays.end(), 0.0) / delays.size();
    // Percentiles are taken by index into the sorted delays: with 2000 delays the median is
    // delays[1000] and p99 is delays[1980].
    std::printf("write -> send-complete over %zu characters at 19200 (one character time 521 us):\n"
                "  min %.0f us  median %.0f us  mean %.0f us  p99 %.0f us  max %.0f us\n",
                delays.size(), delays.front(), delays[delays.size() / 2], mean,
                delays[delays.size() * 99 / 100], delays.back());
    close(master);
}

bool pollCycle(int units, int cycles, const QString& folder) {
    // A link name per unit count keeps the 32- and 64-unit runs from sharing one simulator link in
    // the same folder.
    const QString link = folder + QStringLiteral("/com1-%1").arg(units);
    const auto settingsStore = openSettingsStore();
    QSettings& settings = *settingsStore;
    settings.setValue(QStringLiteral("Ports/Com1"), link);
    settings.setValue(QStringLiteral("Logs/Folder"), folder + QStringLiteral("/logs"));
    settings.sync();

    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(QStringLiteral(CORVANTA_UNITSIM),
                    {"--link", link, "--units", units == 64 ? "00-63" : "00-31"});
    // The simulator creates the link file once it is ready; without it the port could not be
    // opened.
    if (!runUntil([&] { return QFileInfo::exists(link); }, std::chrono::seconds(10))) return false;

    TimingShell shell;
    SilentBeeper beeper;
    QtStation qtStation(shell, beeper);
    Station& station = qtStation.station();
    initialiseSession(station);
    clearUnitTables(station);
    createLogFolders(station);
    // Set only for the 64-unit run, matching the simulator's 00-63 range.
    station.state.range64 = units == 64;
    openPort(station, 1, "19200");
    if (station.state.portOpenFailed) return false;

    // One cycle to settle, then the measured ones.
    runUntil([&] { return shell.unitZeroReplies.size() >= 2; }, std::chrono::seconds(30));
    const auto wallStart = Clock::now();
    const double cpuStart = cpuSeconds();
    // The measured periods start at the last stamp before the start, so `cycles` periods need
    // first + 1 + cycles stamps.
    const std::size_t first = shell.unitZeroReplies.size() - 1;
    runUntil([&] { return shell.unitZeroReplies.size() >= first + 1 + cycles; },
             std::chrono::seconds(10 * cycles));
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = seconds(Clock::now() - wallStart);

    std::vector<double> periods;
    for (std::size_t i = first + 1; i < shell.unitZeroReplies.size(); ++i) {
        periods.push_back(seconds(shell.unitZeroReplies[i] - shell.unitZeroReplies[i - 1]) * 1000);
    }
    // Per unit: 45 ms pause, 6 characters of 10 bits at 19200 bit/s (3.125 ms), and the 0.1 and
    // 0.6 ms settle waits, 48.825 ms in all; 64 units give 3124.8 ms and 32 units 1562.4 ms.
    const double ideal = units * (45.0 + 6 * 10.0 / 19200 * 1000 + 0.1 + 0.6);
    const double mean = std::accumulate(periods.begin(), periods.end(), 0.0) / periods.size();
    const auto [low, high] = std::minmax_element(periods.begin(), periods.end());
    std::printf("%d units, %zu cycles: period mean %.1f ms (min %.1f, max %.1f), ideal %.1f ms, "
                "ratio %.4f; station CPU %.2f %% of one core\n",
                units, periods.size(), mean, *low, *high, ideal, mean / ideal, 100 * cpu / wall);
    closePort(station);
    simulator.terminate();
    simulator.waitForFinished(5000);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    // Set before the application object exists, so settings that follow XDG_CONFIG_HOME go into
    // the temporary folder and leave the user's own configuration alone.
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    int cycles = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        // The cycle count is at least 1, and a --cycles given as the last argument, with no value
        // after it, is ignored.
        if (std::string(argv[i]) == "--cycles") cycles = std::max(1, std::atoi(argv[i + 1]));
    }
    sendCompleteDelay(2000);
    for (int units : {32, 64}) {
        // The 32-unit run comes first, and if a run fails the program stops without starting the
        // next one.
        if (!pollCycle(units, cycles, folder.path())) {
            std::fprintf(stderr, "the %d-unit run did not complete\n", units);
            return 1;
        }
    }
    return 0;
}
