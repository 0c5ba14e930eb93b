#pragma once
// The port's settings text, "19200,n,8,1": baud rate, parity, data bits, stop bits.
#include <optional>
#include <string_view>

namespace corvanta {

enum class LineParity { None, Even, Odd, Mark, Space };

struct LineSettings {
    int baudRate = 19200;
    LineParity parity = LineParity::None;
    int dataBits = 8;
    // In half bits, so that 1.5 stop bits is exact: 2 = one, 3 = one and a half, 4 = two.
    int stopHalfBits = 2;

    // Start bit, data bits, parity bit and stop bits of one character, in microseconds,
    // rounded up: 521 at 19200,n,8,1.
    long characterMicroseconds() const;
};

// Case-insensitive; blanks around the fields are allowed. Nothing else is.
std::optional<LineSettings> parseLineSettings(std::string_view text);

}  // namespace corvanta
