#include "station/dispatch.h"

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "link/pacer.h"
#include "link/transmitter.h"
#include "monitor/poll.h"
#include "monitor/receiver.h"
#include "protocol/frames.h"
#include "remote/remote_session.h"
#include "remote/terminal_parser.h"

namespace corvanta {

void afterFrameDrained(Station& station) {
    auto& s = station.state;
    notePollFrameDrained(station);
    if (!s.exclusiveMode) {
        if (!s.awaitingFirstPoll) advancePollAddress(station);
        station.pollTimer.setInterval(kPollIntervalMs);
        station.pollTimer.setEnabled(true);
        noteFrameDrained(s.transmitter, true, s.pollReply.due);
    } else {
        noteFrameDrained(s.transmitter, false, false);
        if (s.endSessionAfterSend) endRemoteSession(station);
    }
}

void onWatchdog(Station& station) {
    const bool wasLost = station.state.portLost;
    watchdogTick(station);
    if (wasLost && !station.state.portLost && station.state.exclusiveMode) resumeRemoteSession(station);
    checkClockAnswer(station);
    checkProgrammingAnswer(station);
    followStationClock(station);
}

void onCommEvent(Station& station, int commEvent) {
    switch (commEvent) {
    case CommSendComplete:
        // A session's key and clock frames end a reply that lost its ETX, as
        // the next poll frame does in poll mode: a unit answers them only
        // once they are out, so a quiet line by then means that reply is over.
        if (station.state.exclusiveMode) endSilentReply(station);
        if (onSendComplete(station)) afterFrameDrained(station);
        break;
    case CommReceive: {
        if (!station.state.exclusiveMode) {
            receiveReplyChar(station);
            break;
        }
        char c = 0;
        if (!station.port.readChar(c)) break;
        // The reply to the last poll may still be arriving when a session
        // takes the line, or begin only after it did (the poll was still
        // going out, or the unit answers a little late): the unit's terminal
        // stream begins after that reply's ETX.
        if (replyInProgress(station.state) || (c == SOH && pollReplyDue(station))) {
            receiveReplyByte(station, c);
            break;
        }
        // Whatever the unit's stream brings answers a Programming.
        station.state.programmingAnswer.pending = false;
        if (parseTerminalByte(station, c) == TerminalStep::ClockReply) applyClockReply(station);
        break;
    }
    default:
        break;
    }
}

}  // namespace corvanta
