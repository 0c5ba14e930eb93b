#include "monitor/receiver.h"

#include "monitor/unit_log.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

// RxDiscard: the rest of a frame that passed kMaxFrameText, up to its ETX.
// Its bytes are reply text, so an SOH among them must not start a frame.
enum RxState : std::int16_t { RxIdle = 0, RxAddress = 1, RxText = 2, RxDiscard = 3 };

constexpr std::string_view kAlarmOn = "\x1b[1a";
constexpr std::string_view kAlarmOff = "\x1b[0a";
constexpr std::size_t kEscapeGroupLength = 4;

// Alarm on and alarm off; any other group has no effect.
void actOnGroup(Station& station, int unit, std::string_view group) {
    auto& s = station.state;
    if (group == kAlarmOn) {
        station.shell.setUnitIndicator(unit, IndicatorColour::Blue);
        s.unitAlarm[unit] = 1;
        s.alarmBeep = true;
        s.beepTick = 0;
        station.events->alarmGroup(unit, true);
    } else if (group == kAlarmOff) {
        station.shell.setUnitIndicator(unit, IndicatorColour::Green);
        s.unitAlarm[unit] = 0;
        s.alarmBeep = false;
        station.events->alarmGroup(unit, false);
    }
}

void acceptAddress(SessionState& s) {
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

// Keeps what one unit can make us hold bounded. Every complete line has gone
// by now, so text past the bound has no CR left: it is one endless line that
// no line end will ever come out of, and it goes whole so nothing is lost.
// Its LFs go, as later passes would drop them one by one.
void releaseEndlessLine(Station& station, int unit) {
    auto& s = station.state;
    std::string line = std::move(s.unitPending[unit]);
    s.unitPending[unit].clear();
    // As in every release, the first group is acted on and leaves the line.
    if (const auto esc = line.find(ESC); esc != std::string::npos) {
        actOnGroup(station, unit, std::string_view(line).substr(esc, kEscapeGroupLength));
        line.erase(esc, kEscapeGroupLength);
    }
    std::erase(line, LF);
    releaseLine(station, unit, s.rxAddressText, line);
}

void completeFrame(Station& station) {
    auto& s = station.state;
    s.rxState = RxIdle;
    if (!s.rxText.empty()) s.rxText.pop_back();  // the trailer
    const int unit = s.rxUnit;
    if (unit < 0 || unit >= kUnitCount) {
        s.rxText.clear();
        return;
    }
    auto& pending = s.unitPending[unit];
    station.events->unitAnswered(unit);
    if (!s.rxText.empty() && s.rxText[0] == NAK) {
        s.rxText.clear();
        if (pending.empty()) {
            station.shell.setUnitIndicator(unit, IndicatorColour::Yellow);
            return;
        }
    }
    if (s.unitAlarm[unit] != 1) station.shell.setUnitIndicator(unit, IndicatorColour::Green);
    pending += s.rxText;
    s.rxText.clear();
    if (pending.empty()) return;
    // Every line the unit has completed goes now, in order: held back to one
    // per reply, a unit that reports several lines at a time falls ever
    // further behind, its alarms with it. An escape group the text ends
    // before it is complete is set aside, so it holds back no line before it;
    // it completes with the next reply. The last pass, which finds no line
    // end, still acts on a group that waits for one.
    const std::string tail = takeUnfinishedGroup(pending);
    std::string line;
    while (takeOneLine(station, unit, line) == ReleaseResult::Released) {
        releaseLine(station, unit, s.rxAddressText, line);
    }
    if (pending.size() + tail.size() > kMaxPendingText) releaseEndlessLine(station, unit);
    pending += tail;
}

}  // namespace

void appendUnitWindowLine(Station& station, int unit, const std::string& line) {
    auto& s = station.state;
    if (s.unitWindowOpen[unit] == 1 && s.unitWindow[unit] != nullptr) {
        s.unitWindow[unit]->appendLine(line);
    }
}

void releaseLine(Station& station, int unit, const std::string& addressText,
                 const std::string& line) {
    appendLogLine(station, addressText, line);
    appendUnitWindowLine(station, unit, line);
    station.events->lineReleased(unit, line);
}

bool replyInProgress(const SessionState& s) { return s.rxState != RxIdle; }

std::string takeUnfinishedGroup(std::string& pending) {
    // Groups follow one another from the first ESC on, four characters each.
    auto esc = pending.find(ESC);
    while (esc != std::string::npos && pending.size() - esc >= kEscapeGroupLength) {
        esc = pending.find(ESC, esc + kEscapeGroupLength);
    }
    if (esc == std::string::npos) return {};
    std::string tail = pending.substr(esc);
    pending.resize(esc);
    return tail;
}

ReleaseResult takeOneLine(Station& station, int unit, std::string& line) {
    auto& s = station.state;
    auto& pending = s.unitPending[unit];
    constexpr auto npos = std::string::npos;

    // The pass works on the text as if its first escape group were gone. The
    // text is changed in place rather than through a working copy: while a
    // unit's text is past its bound this runs once per line over up to 128 KiB.
    const auto esc = pending.find(ESC);
    const bool hasGroup = esc != npos;
    if (hasGroup) {
        const std::string_view group = std::string_view(pending).substr(esc, kEscapeGroupLength);
        if (group.size() < kEscapeGroupLength) {
            return ReleaseResult::Unchanged;  // the rest of the group comes with the next reply
        }
        actOnGroup(station, unit, group);
    }
    const auto groupEnd = hasGroup ? esc + kEscapeGroupLength : npos;
    const auto findOutsideGroup = [&](char c) {
        const auto at = pending.find(c);
        return hasGroup && at != npos && at >= esc && at < groupEnd ? pending.find(c, groupEnd) : at;
    };
    const auto cr = findOutsideGroup(CR);
    const auto lf = findOutsideGroup(LF);
    if (cr == npos) {
        if (lf == npos) return ReleaseResult::Unchanged;  // the group is acted on again next time
        // Later position first, so the earlier one still holds.
        if (hasGroup && esc > lf) pending.erase(esc, kEscapeGroupLength);
        pending.erase(lf, 1);
        if (hasGroup && esc < lf) pending.erase(esc, kEscapeGroupLength);
        return ReleaseResult::Changed;
    }
    // A CR and the character behind it are one line end whenever the text holds
    // an LF anywhere; a CR alone in an LF-free text is the whole line end.
    std::size_t lineEnd = cr + 1;
    if (lf != npos) {
        const std::size_t behind = hasGroup && lineEnd == esc ? groupEnd : lineEnd;
        lineEnd = behind < pending.size() ? behind + 1 : pending.size();
    }
    if (hasGroup && esc < cr) {
        line.assign(pending, 0, esc);
        line.append(pending, groupEnd, cr - groupEnd);
    } else {
        line.assign(pending, 0, cr);
        if (hasGroup && esc >= lineEnd) pending.erase(esc, kEscapeGroupLength);
    }
    pending.erase(0, lineEnd);
    return ReleaseResult::Released;
}

void endSilentReply(Station& station) {
    auto& s = station.state;
    if (s.rxState == RxIdle) return;
    if (station.clock.monotonicNow() - s.rxLastByteAt < kReplySilence) return;
    // Bytes the station has not taken yet (it was busy, not the line quiet).
    if (station.port.inputWaiting()) return;
    s.rxState = RxIdle;
    s.rxText.clear();
}

void receiveReplyChar(Station& station) {
    auto& s = station.state;
    char c = 0;
    if (!station.port.readChar(c)) {
        s.rxChar.clear();
        return;
    }
    s.rxChar.assign(1, c);
    s.rxLastByteAt = station.clock.monotonicNow();
    switch (s.rxState) {
    case RxIdle:
        if (c == SOH) {
            s.rxState = RxAddress;
            s.rxAddressText.clear();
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
