#pragma once
// The station (core, real port layer, headless shell) and the unit simulator
// as a child process, joined by a pseudo-terminal in a temporary folder.
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless_shell.h"
#include "platform/qt_station.h"

namespace corvanta::e2e {

class StationOverPty : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator with these scenario lines and waits for its line.
    void startSimulator(const std::vector<std::string>& scenario,
                        const QStringList& extraArguments = {});
    // Builds the station as the main window's start-up does, then opens Com 1.
    void startStation(bool range64);

    Station& station() { return qtStation->station(); }
    // The addresses the simulator saw polled, in order (from its trace).
    std::vector<int> polledAddresses();
    // The index in the trace of the first line containing text, or -1.
    int traceLineOf(const std::string& text);
    std::vector<int> polledAddressesAfterTraceLine(int line);
    // Today's log file of a unit; empty when it does not exist.
    std::string logOf(int unit);
    bool logExists(int unit);

    QTemporaryDir dir;
    QString linkPath;
    QString logFolderPath;
    QProcess simulator;
    std::vector<std::string> trace;
    HeadlessShell shell;
    CountingBeeper beeper;
    std::unique_ptr<QtStation> qtStation;

private:
    void collectTrace();
    std::string partialTraceLine_;
};

}  // namespace corvanta::e2e
