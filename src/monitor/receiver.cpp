#include "monitor/receiver.h"

#include "monitor/line_release.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

// RxDiscard: the rest of a frame that passed kMaxFrameText, up to its ETX.
// Its bytes are reply text, so an SOH among them must not start a frame.
enum RxState : std::int16_t { RxIdle = 0, RxAddress = 1, RxText = 2, RxDiscard = 3 };

void acceptAddress(ReplyReceiver& s) {
    if (s.rxAddressText[2] != STX) {
        s.rxState = RxIdle;
        return;
    }
    s.rxAddressText.resize(2);
    // Anything but two decimal digits maps to no unit, so the frame changes
    // nothing: it must never be credited to the unit of an earlier frame.
    s.rxUnit = static_cast<std::int16_t>(addressNumber(s.rxAddressText));
    s.rxState = RxText;
    s.rxText.clear();
}

void completeFrame(Station& station) {
    auto& s = station.state.receiver;
    s.rxState = RxIdle;
    if (!s.rxText.empty()) s.rxText.pop_back();  // the trailer
    const int unit = s.rxUnit;
    if (unit < 0 || unit >= kUnitCount) {
        s.rxText.clear();
        return;
    }
    auto& pending = station.state.unitPending[unit];
    station.events->unitAnswered(unit);
    // A unit in alarm stays blue whatever it answers until its alarm ends:
    // "nothing to report" from it is no all-clear.
    const bool inAlarm = station.state.unitAlarm[unit] == 1;
    if (!s.rxText.empty() && s.rxText[0] == NAK) {
        s.rxText.clear();
        if (pending.empty()) {
            station.shell.setUnitIndicator(unit, inAlarm ? IndicatorColour::Blue : IndicatorColour::Yellow);
            return;
        }
    }
    if (!inAlarm) station.shell.setUnitIndicator(unit, IndicatorColour::Green);
    pending += s.rxText;
    s.rxText.clear();
    releaseReplyLines(station, unit);
}

}  // namespace

bool replyInProgress(const SessionState& s) { return s.receiver.inProgress(); }

void endSilentReply(Station& station) {
    auto& s = station.state.receiver;
    if (s.rxState == RxIdle) return;
    if (station.clock.monotonicNow() - s.rxLastByteAt < kReplySilence) return;
    // Bytes the station has not taken yet (it was busy, not the line quiet).
    if (station.port.inputWaiting()) return;
    s.rxState = RxIdle;
    s.rxText.clear();
}

void expectPollReply(Station& station) {
    auto& wait = station.state.pollReply;
    wait.due = true;
    wait.frame = station.state.transmitter.framesStarted;
    wait.frameOut = false;
}

void notePollFrameDrained(Station& station) {
    auto& wait = station.state.pollReply;
    if (!wait.due || wait.frameOut) return;
    if (station.state.transmitter.framesStarted != wait.frame) {
        // A session's frame took the line before the poll was out: the unit
        // never saw a whole poll.
        wait.due = false;
        return;
    }
    wait.frameOut = true;
    wait.windowEnds = station.clock.monotonicNow() + kReplyWindow;
}

bool pollReplyDue(const Station& station) {
    const auto& wait = station.state.pollReply;
    if (!wait.due) return false;
    // Until a session sends, nothing but that reply can come from a unit.
    if (station.state.transmitter.framesStarted == wait.frame) return true;
    return wait.frameOut && station.clock.monotonicNow() < wait.windowEnds;
}

void receiveReplyChar(Station& station) {
    char c = 0;
    if (station.port.readChar(c)) receiveReplyByte(station, c);
}

void receiveReplyByte(Station& station, char c) {
    auto& s = station.state.receiver;
    s.rxLastByteAt = station.clock.monotonicNow();
    switch (s.rxState) {
    case RxIdle:
        if (c == SOH) {
            s.rxState = RxAddress;
            s.rxAddressText.clear();
            station.state.pollReply.due = false;
        }
        break;
    case RxAddress:
        s.rxAddressText += c;
        if (s.rxAddressText.size() >= 3) acceptAddress(s);
        break;
    case RxText:
        if (c == ETX) {
            completeFrame(station);
        } else if (s.rxText.size() >= kMaxFrameText) {
            // No ETX within any sane reply length: the frame is broken, drop it.
            s.rxState = RxDiscard;
            s.rxText.clear();
        } else {
            s.rxText += c;
        }
        break;
    case RxDiscard:
        if (c == ETX) s.rxState = RxIdle;
        break;
    default:
        s.rxState = RxIdle;
        break;
    }
}

}  // namespace corvanta
