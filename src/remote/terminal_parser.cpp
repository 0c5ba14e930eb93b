#include "remote/terminal_parser.h"

#include <charconv>

#include "protocol/frames.h"
#include "remote/remote_screen.h"

namespace corvanta {

namespace {

void onIdle(SessionState& s, char c) {
    if (c == ESC) s.termState = TermEscape;
}

void onEscape(SessionState& s, char c) {
    if (c == '[') {
        s.termSeq().clear();
        s.termState = TermSequence;
    } else {
        s.termState = TermIdle;
    }
}

// An abandoned sequence keeps its characters until the next ESC "[".
void onSequence(Station& station, char c) {
    auto& s = station.state;
    auto& seq = s.termSeq();
    seq += c;
    if (seq.size() == 2) {
        runTerminalCommand(station);
    } else if (c == 'H') {
        if (seq.find(';') != std::string::npos) {
            setCursorFromSequence(station);
        } else {
            s.termState = TermIdle;
        }
    } else if (seq.size() >= kMaxTermSeq) {
        s.termState = TermIdle;
    }
}

void onText(Station& station, char c) {
    auto& s = station.state;
    if (c == ESC) {
        s.termSeq().clear();
        s.termState = TermEscape;
    } else {
        drawRemoteChar(station);
    }
}

bool onClockCapture(Station& station, char c) {
    auto& s = station.state;
    if (c == ESC) {
        s.termState = TermEscape;
        return false;
    }
    return captureClockByte(station);
}

}  // namespace

TerminalStep parseTerminalChar(Station& station) {
    auto& s = station.state;
    char c = 0;
    if (!station.port.readChar(c)) {
        s.rxChar.clear();
        return TerminalStep::Continue;
    }
    s.rxChar.assign(1, c);
    return runTerminalStep(station);
}

TerminalStep runTerminalStep(Station& station) {
    auto& s = station.state;
    if (s.rxChar.empty()) return TerminalStep::Continue;
    const char c = s.rxChar[0];
    switch (s.termState) {
    case TermIdle: onIdle(s, c); break;
    case TermEscape: onEscape(s, c); break;
    case TermSequence: onSequence(station, c); break;
    case TermText: onText(station, c); break;
    case TermClockCapture:
        if (onClockCapture(station, c)) return TerminalStep::ClockReply;
        break;
    default: s.termState = TermIdle; break;
    }
    return TerminalStep::Continue;
}

void runTerminalCommand(Station& station) {
    auto& s = station.state;
    auto& seq = s.termSeq();
    if (seq == "2J") {
        clearRemoteText(station);
        resetRemoteBackgrounds(station);
    } else if (seq == "5m" || seq == "4m") {
        s.highlight = true;
    } else if (seq == "0m") {
        s.highlight = false;
    } else if (seq == "TD") {
        s.timeFieldIndex = 0;
        s.termState = TermClockCapture;
        return;
    } else {
        return;  // not a command: collecting goes on
    }
    seq.clear();
    s.termState = TermIdle;
}

std::optional<std::int16_t> sequenceNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

void setCursorFromSequence(Station& station) {
    auto& s = station.state;
    auto& seq = s.termSeq();
    const std::string_view text(seq);
    const std::size_t separator = text.find(';');
    if (const auto row = sequenceNumber(text.substr(0, separator))) s.cursorRow = *row;
    const std::string_view column = text.substr(separator + 1, text.size() - separator - 2);
    if (const auto col = sequenceNumber(column)) s.cursorCol = *col;
    seq.clear();
    s.termState = TermText;
}

bool captureClockByte(Station& station) {
    auto& s = station.state;
    if (s.timeFieldIndex < 0 || s.timeFieldIndex > 5) s.timeFieldIndex = 0;
    s.timeBytes[static_cast<std::size_t>(s.timeFieldIndex)] = s.rxChar;
    if (s.timeFieldIndex == 5) {
        s.timeFieldIndex = 0;
        s.termState = TermIdle;
        return true;
    }
    ++s.timeFieldIndex;
    return false;
}

}  // namespace corvanta
