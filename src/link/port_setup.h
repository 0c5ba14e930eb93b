#pragma once
#include <string>

#include "protocol/station.h"

namespace corvanta {

inline constexpr int kPortCount = 16;

// "Com N : " for N in 1..16.
std::string portLabelFor(int portNumber);

// Opens port portNumber with baudText + ",n,8,1"; shows the port on the
// connection panel and arms polling. A failure is told in a message box (a
// notice: the line never waits for it) and sets portOpenFailed. True when
// the port is open.
bool openPort(Station& station, int portNumber, const std::string& baudText);
// Stops polling and closes the port; never fails.
void closePort(Station& station);

// The port layer reports the device gone (USB adapter unplugged): close it and
// say so on the connection panel; the watchdog then tries to reopen it.
void onPortLost(Station& station);
// "Com 1 (/dev/ttyUSB0)": the port and the device it last opened; "Com 1"
// when the device is not known.
std::string portName(const SessionState& state);
// "The port is lost: Com 1 (/dev/ttyUSB0). ..."
std::string lostPortText(const SessionState& state);
// One quiet attempt to reopen a lost port with its last settings. On success
// the panel shows the port again and polling resumes where it stopped.
void tryReopenPort(Station& station);

}  // namespace corvanta
