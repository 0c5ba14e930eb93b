#include "protocol/session.h"

#include "protocol/answer_wait.h"
#include "protocol/frames.h"

namespace corvanta {

void initialiseSession(Station& station) {
    auto& s = station.state;
    s.range64 = true;
    s.exclusiveMode = false;
    s.pollCounter = 0;
    s.pollAddress = "00";
    s.receiver.reset();
    s.transmitter.reset();
    s.alarmBeep = false;
    s.beepTick = 0;
}

void clearUnitTables(Station& station) {
    auto& s = station.state;
    for (int unit = 0; unit < kUnitCount; ++unit) {
        s.unitWindowOpen[unit] = 0;
        s.unitPending[unit].clear();
        s.unitAlarm[unit] = 0;
    }
}

void enterExclusiveMode(Station& station) {
    auto& s = station.state;
    s.exclusiveMode = true;
    s.endSessionAfterSend = false;
    s.terminal.reset();
}

void returnToPollMode(Station& station) {
    auto& s = station.state;
    // Every unit's pending text stays: whole lines went when their reply
    // ended, and an unfinished line is one the unit goes on with after the
    // session, to be logged whole when it completes.
    s.exclusiveMode = false;
    s.endSessionAfterSend = false;
    s.terminal.reset();
    // A reply still arriving is the last poll's answer and finishes in poll
    // mode (or is ended by the quiet line before the next poll).
    if (!s.receiver.inProgress()) s.receiver.reset();
    // In poll mode every byte is the receiver's anyway; the next poll asks anew.
    endPollReplyWait(s.pollReply);
    s.pollCounter = 0;
    s.pollAddress = "00";
    s.awaitingFirstPoll = true;
    // What the units send now goes to the poll receiver: no answer to a
    // session's command can reach its window any more.
    endAnswerWait(s.clockAnswer);
    endAnswerWait(s.programmingAnswer);
}

void resumePolling(Station& station) {
    station.shell.showMain();
    station.pollTimer.setInterval(kPollIntervalMs);
    station.pollTimer.setEnabled(true);
    station.events.pollingChanged();
}

}  // namespace corvanta
