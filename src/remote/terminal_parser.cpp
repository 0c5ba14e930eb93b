#include "remote/terminal_parser.h"

namespace corvanta {

void parseTerminalChar(Station& station) {
    // Until the remote screen exists the stream is read and passed over, so
    // that nothing meant for it reaches the poll-reply receiver.
    auto& s = station.state;
    char c = 0;
    s.rxChar = station.port.readChar(c) ? std::string(1, c) : std::string();
}

}  // namespace corvanta
