/*
 * Test fixture that runs the station core in this process against the unit simulator as a child
 * process, joined by the pseudo-terminal the simulator creates in a temporary folder. SetUp points
 * the settings at that link and a log folder; startSimulator writes the scenario and waits for the
 * link to exist; startStation then builds the station and opens Com 1. The simulator's standard
 * output is split into trace lines as it arrives, and the poll queries read those lines. TearDown
 * releases the station before stopping the simulator, and on failure prints the simulator's stderr
 * and its last trace lines.
 */
#include "station_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "event_wait.h"
#include "link/port_setup.h"
#include "monitor/unit_log.h"
#include "platform/qt_system_clock.h"
#include "platform/settings.h"
#include "protocol/frames.h"
#include "protocol/session.h"

namespace corvanta::e2e {

void StationOverPty::SetUp() {
    ASSERT_TRUE(dir.isValid());
    linkPath = dir.filePath("com1");
    logFolderPath = dir.filePath("logs");
    const auto settingsStore = openSettingsStore();
    QSettings& settings = *settingsStore;
    settings.setValue(QStringLiteral("Ports/Com1"), linkPath);
    settings.setValue(QStringLiteral("Logs/Folder"), logFolderPath);
    settings.sync();
    // Each burst of simulator output is appended to the trace as it becomes readable, so the trace
    // grows only while Qt delivers that signal.
    QObject::connect(&simulator, &QProcess::readyReadStandardOutput, [this] { collectTrace(); });
}

void StationOverPty::TearDown() {
    // The station is released before its link's other end is stopped.
    qtStation.reset();
    if (simulator.state() != QProcess::NotRunning) {
        simulator.terminate();
        if (!simulator.waitForFinished(5000)) simulator.kill();
    }
    if (HasFailure()) {
        std::fprintf(stderr, "simulator stderr:\n%s\n", simulator.readAllStandardError().constData());
        const std::size_t from = trace.size() > 40 ? trace.size() - 40 : 0;
        std::fprintf(stderr, "last simulator trace lines:\n");
        for (std::size_t i = from; i < trace.size(); ++i) std::fprintf(stderr, "%s\n", trace[i].c_str());
    }
}

void StationOverPty::collectTrace() {
    // A read can end mid-line; the unfinished tail stays in partialTraceLine_ until a later read
    // brings its newline.
    partialTraceLine_ += simulator.readAllStandardOutput().toStdString();
    std::size_t end;
    while ((end = partialTraceLine_.find('\n')) != std::string::npos) {
        trace.push_back(partialTraceLine_.substr(0, end));
        partialTraceLine_.erase(0, end + 1);
    }
}

void StationOverPty::startSimulator(const std::vector<std::string>& scenario,
                                    const QStringList& extraArguments) {
    const QString scenarioPath = dir.filePath("scenario.txt");
    QFile file(scenarioPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const auto& line : scenario) file.write((line + "\n").c_str());
    file.close();
    simulator.start(QStringLiteral(CORVANTA_UNITSIM),
                    QStringList{"--link", linkPath, "--scenario", scenarioPath, "--trace"} + extraArguments);
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(linkPath); }, std::chrono::seconds(10)))
        << simulator.readAllStandardError().toStdString();
}

void StationOverPty::startStation(bool range64) {
    qtStation = std::make_unique<QtStation>(shell, beeper);
    Station& s = station();
    initialiseSession(s);
    clearUnitTables(s);
    createLogFolders(s);
    s.state.range64 = range64;
    openPort(s, 1, "19200");
    // On failure, the shell's last message, if any, explains why the port did not open.
    ASSERT_FALSE(s.state.portOpenFailed) << (shell.messages.empty() ? "" : shell.messages.back());
}

std::vector<int> StationOverPty::polledAddressesAfterTraceLine(int line) {
    std::vector<int> addresses;
    // Scanning starts just after the given line, so -1 scans the whole trace; std::max keeps lower
    // values from wrapping round as a size.
    for (std::size_t i = static_cast<std::size_t>(std::max(line + 1, 0)); i < trace.size(); ++i) {
        const auto& text = trace[i];
        const auto at = text.find(" <- ");
        // Only poll lines count: " poll" must begin exactly 6 characters after " <- ", leaving
        // room for the two-character address, as in " <- 05 poll", which gives address 05.
        if (at == std::string::npos || text.find(" poll", at) != at + 6) continue;
        addresses.push_back(addressNumber(text.substr(at + 4, 2)));
    }
    return addresses;
}

std::vector<int> StationOverPty::polledAddresses() { return polledAddressesAfterTraceLine(-1); }

int StationOverPty::traceLineOf(const std::string& text) {
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

static QString logPath(const QString& folder, int unit) {
    // The date comes from the real clock on every call, giving folder/<date>/AddressNN.txt.
    const std::string date = dateText(QtSystemClock().now());
    return folder + "/" + QString::fromStdString(date) + "/Address" +
           QString::fromStdString(twoDigitText(unit)) + ".txt";
}

std::string StationOverPty::logOf(int unit) {
    QFile file(logPath(logFolderPath, unit));
    // A missing or unreadable file reads as empty, the same as an empty log.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

bool StationOverPty::logExists(int unit) { return QFileInfo::exists(logPath(logFolderPath, unit)); }

}  // namespace corvanta::e2e
