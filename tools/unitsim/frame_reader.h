#pragma once
// Reassembles the station's frames (SOH, two address bytes, STX, payload, ETX)
// from the bytes of the line; whatever belongs to no frame is kept as junk
// for the trace.
#include <optional>
#include <string>

namespace corvanta::unitsim {

struct StationFrame {
    std::string address;
    std::string payload;
    std::string raw;
};

class FrameReader {
public:
    // The station's longest frame (set clock) is 25 bytes; anything much
    // longer without an ETX is noise.
    static constexpr std::size_t kMaxPayload = 64;

    std::optional<StationFrame> feed(char c);
    // The bytes outside frames since the last call.
    std::string takeJunk();

private:
    void dropFrame();

    enum class State { Idle, Header, Payload };
    State state_ = State::Idle;
    std::string raw_;
    std::string junk_;
};

}  // namespace corvanta::unitsim
