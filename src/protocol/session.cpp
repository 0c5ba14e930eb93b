#include "protocol/session.h"

#include "protocol/frames.h"

namespace corvanta {

void initialiseSession(Station& station) {
    auto& s = station.state;
    s.range64 = true;
    s.exclusiveMode = false;
    s.pollCounter = 0;
    s.pollAddress = "00";
    s.rxText.clear();
    s.rxAddressText.clear();
    s.txQueue.clear();
    s.rxChar.clear();
    s.txChar.clear();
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
    s.termState = 0;
    s.cursorCol = 0;
    s.cursorRow = 0;
}

}  // namespace corvanta
