/*
 * Opens, closes, loses and reopens the station's serial port, keeping portOpenFailed, portLost,
 * portAwaited and the port label and settings in the session state in step with the connection
 * panel and the poll timer. openPort stores the number and settings that tryReopenPort later
 * reuses, so a lost port comes back as it was. Each of these changes ends with a pollingChanged
 * event.
 */
#include "link/port_setup.h"

namespace corvanta {

std::string portLabelFor(int portNumber) {
    return "Com " + std::to_string(portNumber) + " : ";
}

static void showPortOpen(Station& station) {
    const auto& s = station.state;
    station.shell.setConnectionPanel(s.portLabel + s.portSettings + " ");
    // A session that holds the line starts polling again when it ends.
    if (!s.exclusiveMode) station.pollTimer.setEnabled(true);
    station.events.pollingChanged();
}

bool openPort(Station& station, int portNumber, const std::string& baudText) {
    auto& s = station.state;
    s.portOpenFailed = false;
    s.portLost = false;
    s.portAwaited = false;
    // An out-of-range number keeps the previous port number and label, so the open goes to the
    // last port.
    if (portNumber >= 1 && portNumber <= kPortCount) {
        s.portNumber = static_cast<std::uint8_t>(portNumber);
        s.portLabel = portLabelFor(portNumber);
    }
    s.portSettings = baudText + ",n,8,1";
    // An already open port is not reopened; the panel then shows the newly stored settings text.
    if (!station.port.isOpen()) {
        std::string error;
        if (!station.port.open(s.portNumber, s.portSettings, error)) {
            showStationMessage(station, kAppTitle, error);
            s.portOpenFailed = true;
            return false;
        }
        s.portDevice = station.port.deviceName();
    }
    if (!station.port.isOpen()) return false;
    showPortOpen(station);
    return true;
}

void closePort(Station& station) {
    station.pollTimer.setEnabled(false);
    station.state.portLost = false;
    station.state.portAwaited = false;
    station.port.close();
    // A closed port must not read as a working one.
    station.shell.setConnectionPanel(kNotConnectText);
    station.events.pollingChanged();
}

void onPortLost(Station& station) {
    station.port.close();
    station.state.portLost = true;
    station.shell.setConnectionPanel(kNotConnectText);
    // While polling, the alarm summary's lost-line row says so; a session's
    // window would otherwise wait on a dead line without a word.
    if (station.state.exclusiveMode) showStationMessage(station, kAppTitle, lostPortText(station.state));
    station.events.pollingChanged();
}

std::string portName(const SessionState& state) {
    std::string label = state.portLabel;
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
    if (!state.portDevice.empty()) label += " (" + state.portDevice + ")";
    return label;
}

std::string lostPortText(const SessionState& state) {
    return "The port is lost: " + portName(state) + ". It is opened again as soon as it is back.";
}

void tryReopenPort(Station& station) {
    auto& s = station.state;
    // Only a lost or awaited port is retried; a failed attempt says nothing and leaves both flags
    // set for the next try.
    if (!s.portLost && !s.portAwaited) return;
    std::string error;
    if (!station.port.open(s.portNumber, s.portSettings, error)) return;
    s.portDevice = station.port.deviceName();
    s.portLost = false;
    s.portAwaited = false;
    showPortOpen(station);
}

}  // namespace corvanta
