#pragma once
// The routing above the link, monitoring, remote keyboard and clock: which
// handler a port event goes to, what each byte step's outcome means for the
// windows, the log files and the station's events, and what follows a frame
// that has left the line.
#include "protocol/station.h"

namespace corvanta {

// The port's one event: send-complete to the pacer, a received character to
// the receiver of the current mode (the reply receiver also in exclusive mode
// while a reply that began before it is still arriving); anything else is
// ignored.
void onCommEvent(Station& station, int commEvent);
// A frame is out and RTS is back on: in poll mode the next address (unless
// the frame was one a session left on the line: polling then starts at 00)
// and a fresh 45 ms pause; in exclusive mode the end of a Remote Keyboard
// session whose Reset was confirmed.
void afterFrameDrained(Station& station);
// The watchdog's tick: the port reopened where it was lost, a Remote
// Keyboard session carried on over the port that came back, the operator
// told of a Read Clock or Programming left unanswered, and the clock pickers
// moved on with the station's clock.
void onWatchdog(Station& station);
// Before the program ends, whatever the way: every unit's complete pending
// lines are released, each acting on its first escape group as any release
// does, and the lines waiting for their file are tried once more. Call it
// while the shell and the unit windows still exist.
void releasePendingLines(Station& station);

}  // namespace corvanta
