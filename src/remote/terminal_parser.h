#pragma once
// The unframed stream a unit sends in exclusive mode: ESC "[" sequences that
// clear the screen, set the attribute, place the cursor and start a text run,
// and the clock reply. One step per received character; nothing it meets can
// make it hold more than a seven-character sequence.
#include <optional>
#include <string_view>

#include "protocol/station.h"

namespace corvanta {

enum TermState : std::int16_t {
    TermIdle = 0,
    TermEscape = 1,
    TermSequence = 2,
    TermText = 3,
    TermClockCapture = 4,
};

// A sequence is given up once it reaches this length without being recognised.
inline constexpr std::size_t kMaxTermSeq = 7;

// ClockReply: the sixth byte of a clock reply has just been stored in
// timeBytes, and the caller applies it to the clock dialog.
enum class TerminalStep { Continue, ClockReply };

// One step of the state machine on a byte already read.
TerminalStep parseTerminalByte(Station& station, char c);

// A coordinate of a cursor sequence: an optional sign and decimal digits that
// fit in 16 signed bits; nullopt for anything else.
std::optional<std::int16_t> sequenceNumber(std::string_view text);

}  // namespace corvanta
