#pragma once
// The remote screen's operations over state.remoteScreen. Each change is
// reported to the shell cell by cell (a clear as one change of every cell),
// so the window repaints only what changed.
#include "protocol/station.h"
#include "remote/terminal_parser.h"

namespace corvanta {

// What the terminal parser drew, in its cell; the caller tells the shell.
inline void paintRemoteCell(RemoteScreen& screen, const CellDrawn& drawn) {
    RemoteCell& cell = screen.cell(drawn.row, drawn.col);
    cell.white = drawn.white;
    cell.text = drawn.text;
    cell.filled = true;
}
// Every cell's text emptied; backgrounds stay.
void clearRemoteText(Station& station);
// Every cell back on the button face; texts stay.
void resetRemoteBackgrounds(Station& station);

// What a cell shows for a byte from the line: printable ASCII as itself,
// 0xA0..0xFF as Latin-1, and a middle dot for every other control or high
// byte, so that nothing invisible lands in a cell.
char32_t remoteGlyph(char byte);

}  // namespace corvanta
