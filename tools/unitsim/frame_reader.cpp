#include "frame_reader.h"

#include "protocol/frames.h"

namespace corvanta::unitsim {

void FrameReader::dropFrame() {
    junk_ += raw_;
    raw_.clear();
    state_ = State::Idle;
}

std::optional<StationFrame> FrameReader::feed(char c) {
    // The station never sends SOH inside a frame: one here means the frame
    // before it was cut short, and a new one begins.
    if (c == SOH) {
        if (state_ != State::Idle) dropFrame();
        raw_ = c;
        state_ = State::Header;
        return std::nullopt;
    }
    switch (state_) {
    case State::Idle:
        junk_ += c;
        return std::nullopt;
    case State::Header:
        raw_ += c;
        if (raw_.size() == 4) {
            if (c == STX) {
                state_ = State::Payload;
            } else {
                dropFrame();
            }
        }
        return std::nullopt;
    case State::Payload:
        raw_ += c;
        if (c == ETX) {
            StationFrame frame{raw_.substr(1, 2), raw_.substr(4, raw_.size() - 5), std::move(raw_)};
            raw_.clear();
            state_ = State::Idle;
            return frame;
        }
        if (raw_.size() > kMaxPayload + 5) dropFrame();
        return std::nullopt;
    }
    return std::nullopt;
}

std::string FrameReader::takeJunk() {
    std::string junk;
    junk.swap(junk_);
    return junk;
}

}  // namespace corvanta::unitsim
