#include "protocol/session.h"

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

}  // namespace corvanta
