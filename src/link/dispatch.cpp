/*
 * Routes each port event: send-complete goes to the pacer, and a received character goes to the
 * terminal parser while a session holds the line, otherwise to the reply receiver.
 */
#include "link/dispatch.h"

#include "link/pacer.h"
#include "monitor/receiver.h"
#include "remote/terminal_parser.h"

namespace corvanta {

void onCommEvent(Station& station, int commEvent) {
    switch (commEvent) {
    case CommSendComplete:
        onSendComplete(station);
        break;
    case CommReceive:
        if (station.state.exclusiveMode) {
            parseTerminalChar(station);
        } else {
            receiveReplyChar(station);
        }
        break;
    default:
        break;
    }
}

}  // namespace corvanta
