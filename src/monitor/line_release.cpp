#include "monitor/line_release.h"

#include "monitor/unit_log.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

constexpr std::string_view kAlarmOn = "\x1b[1a";
constexpr std::string_view kAlarmOff = "\x1b[0a";
constexpr std::size_t kEscapeGroupLength = 4;

// Alarm on and alarm off; any other group has no effect.
void actOnGroup(Station& station, int unit, std::string_view group) {
    auto& s = station.state;
    if (group == kAlarmOn) {
        showUnitIndicator(station, unit, IndicatorColour::Blue);
        s.unitAlarm[unit] = 1;
        s.alarmBeep = true;
        s.beepTick = 0;
        station.events.alarmGroup(unit, true);
    } else if (group == kAlarmOff) {
        showUnitIndicator(station, unit, IndicatorColour::Green);
        s.unitAlarm[unit] = 0;
        s.alarmBeep = false;
        station.events.alarmGroup(unit, false);
    }
}

// Keeps what one unit can make us hold bounded. Every complete line has gone
// by now, so text past the bound has no CR left: it is one endless line that
// no line end will ever come out of, and it goes whole so nothing is lost.
// Its LFs go, as later passes would drop them one by one.
void releaseEndlessLine(Station& station, int unit, const std::string& address) {
    auto& s = station.state;
    std::string line = std::move(s.unitPending[unit]);
    s.unitPending[unit].clear();
    // As in every release, the first group is acted on and leaves the line.
    if (const auto esc = line.find(ESC); esc != std::string::npos) {
        actOnGroup(station, unit, std::string_view(line).substr(esc, kEscapeGroupLength));
        line.erase(esc, kEscapeGroupLength);
    }
    std::erase(line, LF);
    releaseLine(station, unit, address, line);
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
    station.events.lineReleased(unit, line);
}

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

void releaseReplyLines(Station& station, int unit) {
    auto& pending = station.state.unitPending[unit];
    if (pending.empty()) return;
    // Every line the unit has completed goes now, in order: held back to one
    // per reply, a unit that reports several lines at a time falls ever
    // further behind, its alarms with it. An escape group the text ends
    // before it is complete is set aside, so it holds back no line before it;
    // it completes with the next reply. The last pass, which finds no line
    // end, still acts on a group that waits for one.
    const std::string address = twoDigitText(unit);
    const std::string tail = takeUnfinishedGroup(pending);
    std::string line;
    while (takeOneLine(station, unit, line) == ReleaseResult::Released) {
        releaseLine(station, unit, address, line);
    }
    if (pending.size() + tail.size() > kMaxPendingText) releaseEndlessLine(station, unit, address);
    pending += tail;
}

void releaseWholeLines(Station& station, int unit) {
    auto& pending = station.state.unitPending[unit];
    const std::string address = twoDigitText(unit);
    const std::string tail = takeUnfinishedGroup(pending);
    std::string line;
    // Only passes that release a line: a pass over an unfinished line would
    // act on an alarm group that waits for its line end once more.
    while (pending.find(CR) != std::string::npos &&
           takeOneLine(station, unit, line) == ReleaseResult::Released) {
        releaseLine(station, unit, address, line);
    }
    pending += tail;
}

void releasePendingLines(Station& station) {
    for (int unit = 0; unit < kUnitCount; ++unit) releaseWholeLines(station, unit);
    retryUnwrittenLogLines(station);
}

}  // namespace corvanta
