#include "monitor/receiver.h"

#include "monitor/unit_log.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

enum RxState : std::int16_t { RxIdle = 0, RxAddress = 1, RxText = 2 };

constexpr std::string_view kAlarmOn = "\x1b[1a";
constexpr std::string_view kAlarmOff = "\x1b[0a";
constexpr std::size_t kEscapeGroupLength = 4;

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
    std::string line;
    auto result = takeOneLine(station, unit, line);
    if (result == ReleaseResult::Released) releaseLine(station, unit, s.rxAddressText, line);
    // Keep what one unit can make us hold bounded: a reply may bring many lines
    // while only one goes per reply, or text that never ends its line. Past the
    // bound, lines go at once, and an endless line goes whole, so nothing is lost.
    while (pending.size() > kMaxPendingText && result == ReleaseResult::Released) {
        result = takeOneLine(station, unit, line);
        if (result == ReleaseResult::Released) releaseLine(station, unit, s.rxAddressText, line);
    }
    if (pending.size() > kMaxPendingText) {
        line = std::move(pending);
        pending.clear();
        releaseLine(station, unit, s.rxAddressText, line);
    }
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
}

ReleaseResult takeOneLine(Station& station, int unit, std::string& line) {
    auto& s = station.state;
    std::string work = s.unitPending[unit];

    const auto esc = work.find(ESC);
    if (esc != std::string::npos) {
        const std::string_view group = std::string_view(work).substr(esc, kEscapeGroupLength);
        if (group == kAlarmOn) {
            station.shell.setUnitIndicator(unit, IndicatorColour::Blue);
            s.unitAlarm[unit] = 1;
            s.alarmBeep = true;
            s.beepTick = 0;
        } else if (group == kAlarmOff) {
            station.shell.setUnitIndicator(unit, IndicatorColour::Green);
            s.unitAlarm[unit] = 0;
            s.alarmBeep = false;
        } else if (group.size() < kEscapeGroupLength) {
            return ReleaseResult::Unchanged;  // the rest of the group comes with the next reply
        }
        work.erase(esc, kEscapeGroupLength);
    }

    const auto cr = work.find(CR);
    const auto lf = work.find(LF);
    if (cr == std::string::npos) {
        if (lf == std::string::npos) return ReleaseResult::Unchanged;
        work.erase(lf, 1);
        s.unitPending[unit] = std::move(work);
        return ReleaseResult::Changed;
    }
    // A CR and the character behind it are one line end whenever the text holds
    // an LF anywhere; a CR alone in an LF-free text is the whole line end.
    line = work.substr(0, cr);
    const std::size_t skip = lf == std::string::npos ? 1 : 2;
    s.unitPending[unit] = cr + skip <= work.size() ? work.substr(cr + skip) : std::string();
    return ReleaseResult::Released;
}

void receiveReplyChar(Station& station) {
    auto& s = station.state;
    char c = 0;
    if (!station.port.readChar(c)) {
        s.rxChar.clear();
        return;
    }
    s.rxChar.assign(1, c);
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
            s.rxState = RxIdle;
            s.rxText.clear();
        } else {
            s.rxText += c;
        }
        break;
    default:
        s.rxState = RxIdle;
        break;
    }
}

}  // namespace corvanta
