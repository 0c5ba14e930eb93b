#include "monitor/receiver.h"

#include "protocol/answer_wait.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

// Returned as the alternative itself: a step built from "{}" would clear the
// whole of its storage first, on every byte.
constexpr std::monostate kNothing{};

// The address is two characters and an STX. Anything but two decimal digits
// maps to no unit, so the frame changes nothing: it must never be credited to
// the unit of an earlier frame.
ReceiverStep acceptAddress(ReplyReceiver& rx) {
    if (rx.rxAddressText[2] != STX) {
        rx.rxState = RxState::Idle;
        return BadFrame{};
    }
    rx.rxAddressText.resize(2);
    rx.rxUnit = static_cast<std::int16_t>(addressNumber(rx.rxAddressText));
    rx.rxState = RxState::Text;
    rx.rxText.clear();
    return kNothing;
}

ReceiverStep completeFrame(ReplyReceiver& rx) {
    rx.rxState = RxState::Idle;
    const int unit = rx.rxUnit;
    if (unit < 0 || unit >= kUnitCount) {
        rx.rxText.clear();
        return BadFrame{};
    }
    std::string_view text(rx.rxText);
    if (!text.empty()) text.remove_suffix(1);  // the trailer
    FrameComplete frame{unit, ReplyKind::Text, {}};
    if (!text.empty() && text[0] == NAK) {
        frame.kind = ReplyKind::Nak;
    } else {
        // Copied rather than moved: rxText keeps its room for the next frame.
        frame.text.assign(text);
    }
    rx.rxText.clear();
    return frame;
}

}  // namespace

void endSilentReply(Station& station) {
    auto& s = station.state.receiver;
    if (s.rxState == RxState::Idle) return;
    if (station.clock.monotonicNow() - s.rxLastByteAt < kReplySilence) return;
    // Bytes the station has not taken yet (it was busy, not the line quiet).
    if (station.port.inputWaiting()) return;
    s.rxState = RxState::Idle;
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
        endPollReplyWait(wait);
        return;
    }
    wait.frameOut = true;
    station.liveness.pollsOut.fetch_add(1, std::memory_order_relaxed);
    wait.windowEnds = station.clock.monotonicNow() + kReplyWindow;
}

bool pollReplyDue(const Station& station) {
    const auto& wait = station.state.pollReply;
    if (!wait.due) return false;
    // Until a session sends, nothing but that reply can come from a unit.
    if (station.state.transmitter.framesStarted == wait.frame) return true;
    return wait.frameOut && station.clock.monotonicNow() < wait.windowEnds;
}

ReceiverStep receiveReplyByte(ReplyReceiver& rx, char c, std::chrono::steady_clock::time_point now) {
    rx.rxLastByteAt = now;
    switch (rx.rxState) {
    case RxState::Idle:
        if (c != SOH) return kNothing;
        rx.rxState = RxState::Address;
        rx.rxAddressText.clear();
        return FrameBegun{};
    case RxState::Address:
        rx.rxAddressText += c;
        if (rx.rxAddressText.size() >= 3) return acceptAddress(rx);
        return kNothing;
    case RxState::Text:
        if (c == ETX) return completeFrame(rx);
        if (rx.rxText.size() >= kMaxFrameText) {
            // No ETX within any sane reply length: the frame is broken, drop it.
            rx.rxState = RxState::Discard;
            rx.rxText.clear();
            return BadFrame{};
        }
        rx.rxText += c;
        return kNothing;
    case RxState::Discard:
        if (c == ETX) rx.rxState = RxState::Idle;
        return kNothing;
    }
    rx.rxState = RxState::Idle;
    return kNothing;
}

}  // namespace corvanta
