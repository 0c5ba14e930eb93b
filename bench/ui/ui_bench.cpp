// Window figures for docs/benchmarks.md: appending to a full unit window, a
// flood of lines into 64 unit windows, start-up time and resident memory of
// the station. Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bin/corvanta_ui_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/ui/station_fixture.h"
#include "remote/remote_session.h"
#include "ui/frm_document.h"
#include "ui/frm_remote.h"
#include "ui/frm_status.h"

#include <sys/resource.h>

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// Sorts a copy and picks the element at index floor(p × (n − 1)). For 5000 values, p = 0.99 gives
// index 4949, p = 0.5 gives 2499, and p = 1.0 gives the last element, the maximum.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

// Measures one append at a time to a window that already holds 100000 lines.
void appendToAFullWindow() {
    frmDocument window(1);
    window.resize(600, 400);
    window.show();
    const std::string line = "12:00:00 Door 3 opened at the north entrance";
    // Fills the window before any timing starts, so every timed append lands in a full window.
    for (int i = 0; i < 100000; ++i) window.appendLine(line);
    QCoreApplication::processEvents();
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < 5000; ++i) {
        timer.start();
        window.appendLine(line);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // Events run after the timer is read, so painting is kept out of the recorded times.
        if (i % 50 == 0) QCoreApplication::processEvents();  // repaint now and then
    }
    std::printf("append to a window of 100000 lines: median %.4f ms, p99 %.4f ms, max %.3f ms\n",
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0));
}

// Unlike the single-window test, each timed step includes the event loop's work, so painting of
// the 64 tiled windows is counted.
void floodSixtyFourWindows() {
    StationFixture f;
    f.startAndConfirm(true);
    f.main.resize(1280, 900);
    f.main.show();
    f.main.showStatusWindow();
    // Clicking each unit's button in the status window opens that unit's window.
    for (int unit = 0; unit < kUnitCount; ++unit) f.main.statusWindow(true)->button(unit)->click();
    f.main.SubTileVertical();
    // Let the first showing of the 64 windows settle before measuring.
    QEventLoop settle;
    // Runs the event loop for one second, then returns.
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    // Every unit reports on every reply, each reply followed by the event
    // loop's work (painting included): far more than a line at 19200 bit/s
    // can carry, where one reply takes about 50 ms.
    double worst = 0;
    // Counts from 1: it is the number of replies timed so far when the worst one ended.
    int worstAt = 0;
    std::vector<double> ms;
    QElapsedTimer timer;
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        for (int unit = 0; unit < kUnitCount; ++unit) {
            timer.start();
            f.receiveReply(twoDigitText(unit), "Line " + std::to_string(round) + " of a flood\r\n");
            QCoreApplication::processEvents();
            const double took = timer.nsecsElapsed() / 1e6;
            ms.push_back(took);
            if (took > worst) {
                worst = took;
                worstAt = static_cast<int>(ms.size());
            }
        }
    }
    std::printf("flood, 64 open unit windows, %d replies with lines: per reply median %.3f ms, "
                "p99 %.3f ms, longest UI stall %.2f ms (reply %d)\n",
                rounds * kUnitCount, percentile(ms, 0.5), percentile(ms, 0.99), worst, worstAt);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A unit streaming its menu screens into the open Remote Keyboard at the
// line's full rate, 1,920 characters a second, for ten seconds: the longest
// the event loop was held up, and the CPU it cost.
void remoteScreenAtLineRate() {
    // The keyboard window is opened and given half a second to settle before feeding starts.
    StationFixture f;
    f.startAndConfirm(true);
    f.main.subRemoteKeyboard();
    frmRemote* window = f.main.remoteKeyboard();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    // Builds eight menu screens that differ only in which entry blinks: screen n blinks entry n.
    // Each screen clears, homes the cursor, then writes entries at rows 3 to 10, column 2.
    const std::string esc = "\x1b[";
    std::string screens;
    for (int screen = 0; screen < 8; ++screen) {
        screens += esc + "2J" + esc + "1;1HPROGRAMMING  UNIT 05>";
        for (int entry = 0; entry < 8; ++entry) {
            if (entry == screen) screens += esc + "5m";
            screens += esc + std::to_string(3 + entry) + ";2H" + std::to_string(entry + 1) + " Zone settings>";
            if (entry == screen) screens += esc + "0m";
        }
    }
    // With the environment variable set, the rate is zero and nothing is fed, which gives the idle
    // cost of the same loop.
    const double kCharsPerSecond = qEnvironmentVariableIsSet("CORVANTA_BENCH_IDLE") ? 0 : 1920;
    constexpr int kSeconds = 10;
    std::size_t sent = 0;
    double longestGap = 0, previous = 0;
    QElapsedTimer clock;
    QTimer feeder;
    // A precise 10 ms timer, so the gaps between its ticks reflect delays in the event loop rather
    // than timer coarseness.
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        // previous starts at 0, so the first gap is measured from the clock's start.
        longestGap = std::max(longestGap, now - previous);
        previous = now;
        // The number of characters due by now. At 250 ms that is 480, so each 10 ms tick feeds
        // about 19 characters, catching up after any delay.
        const auto due = static_cast<std::size_t>(now / 1000 * kCharsPerSecond);
        for (; sent < due; ++sent) {
            // Wraps around the eight screens for as long as the run lasts.
            const char c = screens[sent % screens.size()];
            f.port.feed(std::string_view(&c, 1));
            // One receive event per character, as the port would deliver them at this rate.
            onCommEvent(f.station, CommReceive);
        }
    });
    QEventLoop run;
    QTimer::singleShot(kSeconds * 1000, &run, &QEventLoop::quit);
    // CPU time is user plus system for this whole process, taken across the ten-second run.
    const double cpuBefore = cpuSeconds();
    clock.start();
    feeder.start(10);
    run.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = clock.nsecsElapsed() / 1e9;
    std::printf("remote screen at 1920 characters/s for %d s (%zu characters, window %s): "
                "longest gap between 10 ms ticks %.1f ms, CPU %.2f %% of one core\n",
                kSeconds, sent, window->isVisible() ? "shown" : "hidden", longestGap, 100 * cpu / wall);
}

// Each run gets an empty config folder, so the station starts with no settings file.
void startUpToSettingsDialog(const QString& station) {
    std::vector<double> ms;
    for (int run = 0; run < 10; ++run) {
        QTemporaryDir config;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANTA_DEMO_STARTUP_PROBE", "1");
        env.insert("XDG_CONFIG_HOME", config.path());
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(station, {});
        // Time is taken at the process's first output, or after 10 s if nothing is written. It
        // then waits for the process to exit before the next run.
        process.waitForReadyRead(10000);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        process.waitForFinished(10000);
    }
    std::printf("start-up to the settings dialog (%s): median %.0f ms, max %.0f ms of 10 runs\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", "xcb")), percentile(ms, 0.5),
                percentile(ms, 1.0));
}

// Reads the resident size from a line such as "VmRSS:   1234 kB" and returns 1234. Returns -1 if
// the file cannot be read or has no such line.
long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void memoryWithAllWindows(const QString& station, const QString& unitsim) {
    QTemporaryDir dir;
    const QString line = dir.filePath("line");
    QDir().mkpath(dir.filePath("config/Corvanta"));
    QFile conf(dir.filePath("config/Corvanta/Corvanta.conf"));
    conf.open(QIODevice::WriteOnly);
    // Points Com1 at the simulator's link and the logs at a folder inside the temporary directory.
    conf.write(QStringLiteral("[Ports]\nCom1=%1\n[Logs]\nFolder=%2\n")
                   .arg(line, dir.filePath("logs")).toUtf8());
    conf.close();
    QProcess sim;
    // The simulator emulates units 00 to 63 and is given one scenario line with -e.
    sim.start(unitsim, {"--link", line, "--units", "00-63", "-e", "10 line \"hello\""});
    sim.waitForStarted();
    // Waits at most 100 × 20 ms = 2 s for the simulator to create the link.
    for (int i = 0; i < 100 && !QFileInfo::exists(line); ++i) QThread::msleep(20);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("CORVANTA_DEMO_AUTOPILOT", "1");
    env.insert("CORVANTA_DEMO_RANGE", "64");
    env.insert("CORVANTA_DEMO_UNITS", "all");
    env.insert("CORVANTA_DEMO_SECONDS", "6");
    process.setProcessEnvironment(env);
    process.start(station, {});
    process.waitForStarted();
    // Memory is read while the station is still running, before it exits on its own.
    QThread::sleep(5);  // settings confirmed, both windows open, a few poll cycles run
    const long kib = residentKiB(process.processId());
    process.waitForFinished(20000);
    sim.terminate();
    sim.waitForFinished(5000);
    // A failed reading prints as a tiny negative figure.
    std::printf("resident memory, status window and 64 open unit windows: %.1f MB\n", kib / 1024.0);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The remote test runs first, so --remote-only can stop after it.
    remoteScreenAtLineRate();
    if (app.arguments().contains(QStringLiteral("--remote-only"))) return 0;
    appendToAFullWindow();
    floodSixtyFourWindows();
    // The station and simulator are looked for next to this executable.
    const QString bin = QCoreApplication::applicationDirPath();
    startUpToSettingsDialog(bin + "/corvanta-demo");
    memoryWithAllWindows(bin + "/corvanta-demo", bin + "/corvanta-unitsim");
    return 0;
}
