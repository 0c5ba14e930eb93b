#include "station/dispatch.h"

#include "clock/clock_commands.h"
#include "link/pacer.h"
#include "monitor/poll.h"
#include "monitor/receiver.h"
#include "remote/remote_session.h"
#include "remote/terminal_parser.h"

namespace corvanta {

void afterFrameDrained(Station& station) {
    auto& s = station.state;
    if (!s.exclusiveMode) {
        if (!s.awaitingFirstPoll) advancePollAddress(station);
        station.pollTimer.setInterval(kPollIntervalMs);
        station.pollTimer.setEnabled(true);
    } else if (s.endSessionAfterSend) {
        endRemoteSession(station);
    }
}

void onCommEvent(Station& station, int commEvent) {
    switch (commEvent) {
    case CommSendComplete:
        if (onSendComplete(station)) afterFrameDrained(station);
        break;
    case CommReceive:
        if (station.state.exclusiveMode) {
            if (parseTerminalChar(station) == TerminalStep::ClockReply) applyClockReply(station);
        } else {
            receiveReplyChar(station);
        }
        break;
    default:
        break;
    }
}

}  // namespace corvanta
