#pragma once
// The remote screen's three operations over state.remoteScreen. Each change
// is reported to the shell cell by cell (a clear as one change of every cell),
// so the window repaints only what changed.
#include "protocol/station.h"

namespace corvanta {

// Draws the received byte at (cursorRow, cursorCol) with the current attribute and moves
// the cursor on; true when what it drew was a ">", which ends the text run (an "@"
// without highlight draws one).
bool drawRemoteChar(Station& station, char received);
// Every cell's text emptied; backgrounds stay.
void clearRemoteText(Station& station);
// Every cell back on the button face; texts stay.
void resetRemoteBackgrounds(Station& station);

// What a cell shows for a byte from the line: printable ASCII as itself,
// 0xA0..0xFF as Latin-1, and a middle dot for every other control or high
// byte, so that nothing invisible lands in a cell.
char32_t remoteGlyph(char byte);

}  // namespace corvanta
