#pragma once
// The unframed stream a unit sends in exclusive mode: ESC "[" sequences that
// clear the screen, set the attribute, place the cursor and start a text run,
// and the clock reply. One step per received character; nothing it meets can
// make it hold more than a seven-character sequence.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/session_state.h"

namespace corvanta {

// A sequence is given up once it reaches this length without being recognised.
inline constexpr std::size_t kMaxTermSeq = 7;

// A character of a text run landed in a cell of the screen (row 1..11, cell
// 0..40): what it shows, and on white when the attribute was on.
struct CellDrawn {
    std::int16_t row = 0;
    std::int16_t col = 0;
    char text = 0;
    bool white = false;
    friend bool operator==(const CellDrawn&, const CellDrawn&) = default;
};

// A cursor sequence placed the pen; a text run starts there. Any row and
// column, whether or not the screen has them.
struct PenMoved {
    std::int16_t row = 0;
    std::int16_t col = 0;
    friend bool operator==(const PenMoved&, const PenMoved&) = default;
};

// "2J": every cell's text emptied, then every background back on the button face.
struct ScreenCleared {
    friend bool operator==(const ScreenCleared&, const ScreenCleared&) = default;
};

// The sixth byte of a clock reply came: day, month, year, hour, minute and
// second, undecoded, exactly as received, one text of one byte each as the
// parser collected them. Being texts, they also make every step come back
// through the caller's memory: a step of a few narrow fields returned in a
// register is put together on the stack and read back whole, which stalls
// on every drawn byte.
struct ClockReplyCaptured {
    std::array<std::string, 6> bytes{};
    friend bool operator==(const ClockReplyCaptured&, const ClockReplyCaptured&) = default;
};

// What one byte did; monostate: nothing the screen or the clock dialog shows.
using TerminalStep = std::variant<std::monostate, CellDrawn, PenMoved, ScreenCleared, ClockReplyCaptured>;

// One step of the state machine on a byte already read. Touches nothing but
// the parser's record (its state, sequence, pen and clock capture).
TerminalStep parseTerminalByte(TerminalParser& t, char c);

// A coordinate of a cursor sequence: an optional sign and decimal digits that
// fit in 16 signed bits; nullopt for anything else.
std::optional<std::int16_t> sequenceNumber(std::string_view text);

}  // namespace corvanta
