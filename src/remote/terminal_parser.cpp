#include "remote/terminal_parser.h"

#include <charconv>

#include "protocol/frames.h"
#include "remote/remote_screen.h"

namespace corvanta {

namespace {

// A recognised two-character command runs at once; anything else is
// collected on, up to a cursor position or the length limit.
void runTerminalCommand(Station& station) {
    auto& t = station.state.terminal;
    if (t.termSeq == "2J") {
        clearRemoteText(station);
        resetRemoteBackgrounds(station);
    } else if (t.termSeq == "5m" || t.termSeq == "4m") {
        t.highlight = true;
    } else if (t.termSeq == "0m") {
        t.highlight = false;
    } else if (t.termSeq == "TD") {
        t.timeFieldIndex = 0;
        t.termState = TermClockCapture;
        return;
    } else {
        return;  // not a command: collecting goes on
    }
    t.termSeq.clear();
    t.termState = TermIdle;
}

// "row;colH": a coordinate that is not a number leaves that one as it was.
void setCursorFromSequence(TerminalParser& t) {
    const std::string_view text(t.termSeq);
    const std::size_t separator = text.find(';');
    if (const auto row = sequenceNumber(text.substr(0, separator))) t.cursorRow = *row;
    const std::string_view column = text.substr(separator + 1, text.size() - separator - 2);
    if (const auto col = sequenceNumber(column)) t.cursorCol = *col;
    t.termSeq.clear();
    t.termState = TermText;
}

// true after the sixth byte, with the parser back in its idle state.
bool captureClockByte(TerminalParser& t, char c) {
    if (t.timeFieldIndex < 0 || t.timeFieldIndex > 5) t.timeFieldIndex = 0;
    t.timeBytes[static_cast<std::size_t>(t.timeFieldIndex)].assign(1, c);
    if (t.timeFieldIndex == 5) {
        t.timeFieldIndex = 0;
        t.termState = TermIdle;
        return true;
    }
    ++t.timeFieldIndex;
    return false;
}

// An abandoned sequence keeps its characters until the next ESC "[".
void onSequence(Station& station, char c) {
    auto& t = station.state.terminal;
    t.termSeq += c;
    if (t.termSeq.size() == 2) {
        runTerminalCommand(station);
    } else if (c == 'H') {
        if (t.termSeq.find(';') != std::string::npos) {
            setCursorFromSequence(t);
        } else {
            t.termState = TermIdle;
        }
    } else if (t.termSeq.size() >= kMaxTermSeq) {
        t.termState = TermIdle;
    }
}

}  // namespace


TerminalStep parseTerminalByte(Station& station, char c) {
    auto& t = station.state.terminal;
    switch (t.termState) {
    case TermIdle:
        if (c == ESC) t.termState = TermEscape;
        break;
    case TermEscape:
        if (c == '[') {
            t.termSeq.clear();
            t.termState = TermSequence;
        } else {
            t.termState = TermIdle;
        }
        break;
    case TermSequence: onSequence(station, c); break;
    case TermText:
        if (c == ESC) {
            t.termSeq.clear();
            t.termState = TermEscape;
        } else if (drawRemoteChar(station, c)) {
            t.termState = TermIdle;
        }
        break;
    case TermClockCapture:
        if (c == ESC) {
            t.termState = TermEscape;
        } else if (captureClockByte(t, c)) {
            return TerminalStep::ClockReply;
        }
        break;
    default: t.termState = TermIdle; break;
    }
    return TerminalStep::Continue;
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
