#include "link/pacer.h"

#include "link/transmitter.h"

namespace corvanta {

namespace {

// The next character of the frame; the last one with the settle that follows a frame.
void writeNextChar(Station& station) {
    auto& queue = station.state.transmitter.txQueue;
    if (queue.empty()) return;
    const char c = queue.front();
    queue.erase(0, 1);
    if (!queue.empty()) {
        noteCharacterQueued(station.state.transmitter, false);
        station.port.writeChar(c);
    } else {
        const int settle = station.state.legacyOs ? 0 : kSettleAfterFrame;
        noteCharacterQueued(station.state.transmitter, settle > 0);
        station.port.writeLastChar(c, settle);
    }
}

}  // namespace

void settleDelay(Station& station, int count) {
    station.settleWait.settle(count);
}

void turnLineToSend(Station& station) {
    noteTurnedToSend(station.state.transmitter);
    station.port.setRequestToSend(false);
    if (!station.state.legacyOs) settleDelay(station, kSettleBeforeFrame);
}

void sendFrame(Station& station, std::string frame) {
    station.state.transmitter.txQueue = std::move(frame);
    ++station.state.transmitter.framesStarted;
    writeNextChar(station);
}

void startTransmission(Station& station, std::string frame) {
    turnLineToSend(station);
    sendFrame(station, std::move(frame));
}

bool onSendComplete(Station& station) {
    if (!station.state.transmitter.txQueue.empty()) {
        writeNextChar(station);
        return false;
    }
    // The settle after the last character was the port's, before this event.
    station.port.setRequestToSend(true);
    return true;
}

}  // namespace corvanta
