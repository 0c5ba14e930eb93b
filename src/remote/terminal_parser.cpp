#include "remote/terminal_parser.h"

#include <charconv>

#include "protocol/frames.h"

namespace corvanta {

namespace {

// Returned as the alternative itself: a step built from "{}" would clear the
// whole of its storage first, on every byte.
constexpr std::monostate kNothing{};

// A recognised two-character command runs at once; anything else is
// collected on, up to a cursor position or the length limit.
TerminalStep runTerminalCommand(TerminalParser& t) {
    const std::string_view command(t.termSeq);
    if (command == "TD") {
        t.timeFieldIndex = 0;
        t.termState = TermState::ClockCapture;
        return kNothing;
    }
    const bool clear = command == "2J";  // the screen is the caller's
    if (command == "5m" || command == "4m") {
        t.highlight = true;
    } else if (command == "0m") {
        t.highlight = false;
    } else if (!clear) {
        return kNothing;  // not a command: collecting goes on
    }
    t.termSeq.clear();
    t.termState = TermState::Idle;
    if (clear) return ScreenCleared{};
    return kNothing;
}

// "row;colH": a coordinate that is not a number leaves that one as it was.
TerminalStep setCursorFromSequence(TerminalParser& t) {
    const std::string_view text(t.termSeq);
    const std::size_t separator = text.find(';');
    if (const auto row = sequenceNumber(text.substr(0, separator))) t.cursorRow = *row;
    const std::string_view column = text.substr(separator + 1, text.size() - separator - 2);
    if (const auto col = sequenceNumber(column)) t.cursorCol = *col;
    t.termSeq.clear();
    t.termState = TermState::Text;
    return PenMoved{t.cursorRow, t.cursorCol};
}

// The sixth byte hands the reply out, with the parser back in its idle state.
TerminalStep captureClockByte(TerminalParser& t, char c) {
    if (t.timeFieldIndex < 0 || t.timeFieldIndex > 5) t.timeFieldIndex = 0;
    t.timeBytes[static_cast<std::size_t>(t.timeFieldIndex)].assign(1, c);
    if (t.timeFieldIndex != 5) {
        ++t.timeFieldIndex;
        return kNothing;
    }
    t.timeFieldIndex = 0;
    t.termState = TermState::Idle;
    return ClockReplyCaptured{t.timeBytes};
}

// An abandoned sequence keeps its characters until the next ESC "[".
TerminalStep onSequence(TerminalParser& t, char c) {
    t.termSeq += c;
    if (t.termSeq.size() == 2) return runTerminalCommand(t);
    if (c == 'H') {
        if (t.termSeq.find(';') != std::string::npos) return setCursorFromSequence(t);
        t.termState = TermState::Idle;
    } else if (t.termSeq.size() >= kMaxTermSeq) {
        t.termState = TermState::Idle;
    }
    return kNothing;
}

// The received byte at the pen with the current attribute; the pen moves on
// along a screen row even past its last cell. A ">" ends the text run, and
// so does an "@" without highlight: the units mark a selectable entry with
// "@", which on a highlighted run stands for "+" and ends the highlight,
// otherwise for the ">" that ends the run.
TerminalStep drawRemoteChar(TerminalParser& t, char received) {
    char c = received;
    if (received == '@') {
        c = t.highlight ? '+' : '>';
        t.highlight = false;
    }
    if (c == '>') t.termState = TermState::Idle;
    if (t.cursorRow < 1 || t.cursorRow > RemoteScreen::kRows) return kNothing;
    const CellDrawn cell{t.cursorRow, t.cursorCol, c, t.highlight};
    t.cursorCol = static_cast<std::int16_t>(t.cursorCol + 1);
    // Built in place: a step copied whole from the fields just written would
    // wait for them on every drawn byte.
    if (cell.col < 0 || cell.col >= RemoteScreen::kColumns) return kNothing;
    return cell;
}

}  // namespace

TerminalStep parseTerminalByte(TerminalParser& t, char c) {
    switch (t.termState) {
    case TermState::Idle:
        if (c == ESC) t.termState = TermState::Escape;
        return kNothing;
    case TermState::Escape:
        if (c == '[') {
            t.termSeq.clear();
            t.termState = TermState::Sequence;
        } else {
            t.termState = TermState::Idle;
        }
        return kNothing;
    case TermState::Sequence: return onSequence(t, c);
    case TermState::Text:
        if (c != ESC) return drawRemoteChar(t, c);
        t.termSeq.clear();
        t.termState = TermState::Escape;
        return kNothing;
    case TermState::ClockCapture:
        if (c != ESC) return captureClockByte(t, c);
        t.termState = TermState::Escape;
        return kNothing;
    }
    t.termState = TermState::Idle;
    return kNothing;
}

std::optional<std::int16_t> sequenceNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace corvanta
