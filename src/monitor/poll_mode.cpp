#include "monitor/poll_mode.h"

#include "monitor/receiver.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"

namespace corvanta {

void returnToPollMode(Station& station) {
    auto& s = station.state;
    const int unit = addressNumber(s.remoteAddress);
    // Whole lines the unit sent before the line was taken still belong in its
    // log; only the unfinished rest is dropped.
    releaseWholeLines(station, unit >= 0 && unit < kUnitCount ? unit : 0,
                      dateText(station.clock.now()));
    s.exclusiveMode = false;
    s.endSessionAfterSend = false;
    s.termState = 0;
    s.cursorCol = 0;
    s.cursorRow = 0;
    // A reply still arriving is the last poll's answer and finishes in poll
    // mode (or is ended by the quiet line before the next poll). Otherwise the
    // shared text holds the terminal parser's sequence, which goes.
    if (!replyInProgress(s)) {
        s.rxState = 0;
        s.rxText.clear();
        s.rxAddressText.clear();
    }
    s.rxChar.clear();
    s.txChar.clear();
    s.pollCounter = 0;
    s.pollAddress = "00";
    s.awaitingFirstPoll = true;
}

void resumePolling(Station& station) {
    station.shell.showMain();
    station.pollTimer.setInterval(kPollIntervalMs);
    station.pollTimer.setEnabled(true);
}

void leaveExclusiveMode(Station& station) {
    returnToPollMode(station);
    resumePolling(station);
}

}  // namespace corvanta
