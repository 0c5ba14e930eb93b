#include "remote/remote_screen.h"

namespace corvanta {

bool drawRemoteChar(Station& station, char received) {
    auto& s = station.state.terminal;
    char c = received;
    if (received == '@') {
        // The units mark a selectable entry with "@": on a highlighted run it
        // stands for "+" and ends the highlight, otherwise for the ">" that
        // ends the run.
        c = s.highlight ? '+' : '>';
        s.highlight = false;
    }
    if (s.cursorRow >= 1 && s.cursorRow <= RemoteScreen::kRows) {
        if (s.cursorCol >= 0 && s.cursorCol < RemoteScreen::kColumns) {
            RemoteCell& cell = station.state.remoteScreen.cell(s.cursorRow, s.cursorCol);
            cell.white = s.highlight;
            cell.text = c;
            cell.filled = true;
            station.shell.remoteCellChanged(s.cursorRow, s.cursorCol);
        }
        s.cursorCol = static_cast<std::int16_t>(s.cursorCol + 1);
    }
    return c == '>';
}

void clearRemoteText(Station& station) {
    for (auto& row : station.state.remoteScreen.rows)
        for (auto& cell : row) {
            cell.filled = false;
            cell.text = 0;
        }
    station.shell.remoteCellChanged(0, 0);
}

void resetRemoteBackgrounds(Station& station) {
    for (auto& row : station.state.remoteScreen.rows)
        for (auto& cell : row) cell.white = false;
    station.shell.remoteCellChanged(0, 0);
}

char32_t remoteGlyph(char byte) {
    const auto code = static_cast<unsigned char>(byte);
    if ((code >= 0x20 && code < 0x7F) || code >= 0xA0) return code;
    return U'\u00B7';
}

}  // namespace corvanta
