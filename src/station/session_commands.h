#pragma once
// The session steps the windows ask for: starting the session, the settings
// dialog's port and its confirmation, a unit's live window opened and closed.
#include "protocol/station.h"

namespace corvanta {

// The main window's first use: the poll timer, the session's tables and the
// log folders.
void startSession(Station& station);
// A port chosen in the settings dialog: the open port is closed first.
void selectPort(Station& station, int portNumber);
// The settings dialog's OK: the chosen port opens with the range; a port that
// cannot be opened leaves the session unconfirmed and says why.
void confirmSettings(Station& station, bool range64);
// Control > Setting Baudrate: the port closes while the dialog is up, and
// polls run against the closed port until its OK.
void beginPortChange(Station& station);
// The dialog closed without OK: the port stays closed, polling stopped.
void abandonPortChange(Station& station);
// A station without windows: the session started and confirmed with these
// choices. A port that cannot be opened is told once and then tried again
// quietly once a second, as a port lost under the station is.
void startWithoutWindows(Station& station, int portNumber, bool range64, bool legacyTiming);
// A unit's live window opened or closed: its lines go to the window's side.
void unitWindowOpened(Station& station, int unit);
void unitWindowClosed(Station& station, int unit);

}  // namespace corvanta
