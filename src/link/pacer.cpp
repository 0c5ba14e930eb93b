#include "link/pacer.h"

namespace corvanta {

void settleDelay(Station& station, int count) {
    station.settleWait.settle(count);
}

void writeNextChar(Station& station) {
    auto& s = station.state;
    s.txChar = s.txQueue.substr(0, 1);
    s.txQueue.erase(0, 1);
    if (s.txChar.empty()) return;
    if (!s.txQueue.empty()) {
        station.port.writeChar(s.txChar[0]);
    } else {
        station.port.writeLastChar(s.txChar[0], s.legacyOs ? 0 : kSettleAfterFrame);
    }
}

void startTransmission(Station& station, std::string frame) {
    auto& s = station.state;
    s.txQueue = std::move(frame);
    station.port.setRequestToSend(false);
    if (!s.legacyOs) settleDelay(station, kSettleBeforeFrame);
    writeNextChar(station);
}

bool onSendComplete(Station& station) {
    auto& s = station.state;
    if (!s.txQueue.empty()) {
        writeNextChar(station);
        return false;
    }
    // The settle after the last character was the port's, before this event.
    station.port.setRequestToSend(true);
    return true;
}

}  // namespace corvanta
