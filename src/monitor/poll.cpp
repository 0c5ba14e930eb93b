#include "monitor/poll.h"

#include "link/pacer.h"
#include "link/port_setup.h"
#include "link/transmitter.h"
#include "monitor/receiver.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"

namespace corvanta {

void pollTick(Station& station) {
    auto& s = station.state;
    s.pollTickBusy = true;
    station.pollTimer.setEnabled(false);
    turnLineToSend(station);
    // A session that took the line during the settle keeps it.
    if (s.exclusiveMode) {
        noteLineIdle(s.transmitter);
        return;
    }
    endSilentReply(station);
    sendFrame(station, buildPollFrame(s.pollAddress));
    expectPollReply(station);
    s.awaitingFirstPoll = false;
    s.pollTickBusy = false;
    checkDayChange(station);
}

void advancePollAddress(Station& station) {
    auto& s = station.state;
    const int top = s.range64 ? 63 : 31;
    s.pollCounter = s.pollCounter >= top ? 0 : static_cast<std::int16_t>(s.pollCounter + 1);
    s.pollAddress = twoDigitText(s.pollCounter);
}

void watchdogTick(Station& station) {
    auto& s = station.state;
    station.watchdog.setEnabled(false);
    retryUnwrittenLogLines(station);
    if (s.exclusiveMode) {
        // A port lost under a Remote Keyboard or clock session comes back
        // as it would while polling; the session goes on over it.
        tryReopenPort(station);
        station.watchdog.setEnabled(true);
        return;
    }
    tryReopenPort(station);
    if (!s.pollTickBusy) {
        station.pollTimer.setInterval(kPollIntervalMs);
        station.pollTimer.setEnabled(true);
    }
    if (s.alarmBeep) {
        if (s.beepTick >= kBeepEveryTicks - 1) {
            station.beeper.beep();
            s.beepTick = 0;
        } else {
            ++s.beepTick;
        }
    }
    station.watchdog.setEnabled(true);
}

}  // namespace corvanta
