/*
 * Empties the remote screen's texts or backgrounds and maps line bytes to cell glyphs; each bulk
 * change goes to the shell as row 0, one change of every cell.
 */
#include "remote/remote_screen.h"

namespace corvanta {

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
    // The cast keeps bytes 0x80 and up from turning negative where char is signed; so 0xE9 stays
    // 0xE9, while 0x1B, 0x7F and 0x85 become a middle dot.
    const auto code = static_cast<unsigned char>(byte);
    if ((code >= 0x20 && code < 0x7F) || code >= 0xA0) return code;
    return U'\u00B7';
}

}  // namespace corvanta
