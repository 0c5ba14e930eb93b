/*
 * Carries out the session steps on the station's shared state: the poll timer and tables, choosing
 * and opening the port, the port-change dialog, a windowless start and a unit window's open and
 * close. startWithoutWindows runs startSession and then selectPort, then confirms the settings
 * itself. Steps that change what the session shows end with showSessionChanged.
 */
#include "station/session_commands.h"

#include "link/port_setup.h"
#include "monitor/unit_log.h"
#include "protocol/session.h"

namespace corvanta {

void startSession(Station& station) {
    station.pollTimer.setInterval(kPollIntervalMs);
    station.pollTimer.setEnabled(true);
    initialiseSession(station);
    createLogFolders(station);
    clearUnitTables(station);
    station.events.sessionStarted();
    showSessionChanged(station);
}

void reopenSettings(Station& station) {
    station.state.settingsConfirmed = false;
    showSessionChanged(station);
}

void selectPort(Station& station, int portNumber) {
    closePort(station);
    // Every port choice resets the baud text to 19200, which confirmSettings then opens the port
    // with.
    station.state.baudText = "19200";
    station.state.portNumber = static_cast<std::uint8_t>(portNumber);
}

void confirmSettings(Station& station, bool range64) {
    auto& s = station.state;
    // A failed open leaves range64, settingsConfirmed and portChanging as they were, so a change
    // under way stays under way.
    if (openPort(station, s.portNumber, s.baudText)) {
        s.range64 = range64;
        s.settingsConfirmed = true;
        ++s.settingsConfirmations;
        s.portChanging = false;
    }
    showSessionChanged(station);
}

void beginPortChange(Station& station) {
    // Before the close, so that the close already reads as a change under way.
    station.state.portChanging = true;
    closePort(station);
    // Polling stays enabled, so polls keep running against the closed port.
    station.pollTimer.setEnabled(true);
}

void abandonPortChange(Station& station) {
    if (!station.state.portChanging) return;
    station.state.portChanging = false;
    station.events.pollingChanged();
}

void startWithoutWindows(Station& station, int portNumber, bool range64, bool legacyTiming) {
    auto& s = station.state;
    startSession(station);
    selectPort(station, portNumber);
    s.legacyOs = legacyTiming;
    s.range64 = range64;
    s.settingsConfirmed = true;
    ++s.settingsConfirmations;
    // The settings count as confirmed even when the open fails; portAwaited marks the port to be
    // tried again.
    if (!openPort(station, portNumber, s.baudText)) s.portAwaited = true;
    showSessionChanged(station);
}

void unitWindowOpened(Station& station, int unit) {
    if (unit < 0 || unit >= kUnitCount) return;
    station.state.unitWindow[static_cast<std::size_t>(unit)] = station.shell.unitWindow(unit);
    station.state.unitWindowOpen[static_cast<std::size_t>(unit)] = 1;
}

void unitWindowClosed(Station& station, int unit) {
    if (unit < 0 || unit >= kUnitCount) return;
    station.state.unitWindowOpen[static_cast<std::size_t>(unit)] = 0;
    station.state.unitWindow[static_cast<std::size_t>(unit)] = nullptr;
}

}  // namespace corvanta
