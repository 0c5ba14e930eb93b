#include "monitor/line_release.h"

#include "protocol/frames.h"
#include "protocol/session_state.h"

namespace corvanta {

namespace {

constexpr std::string_view kAlarmOn = "\x1b[1a";
constexpr std::string_view kAlarmOff = "\x1b[0a";
constexpr std::size_t kEscapeGroupLength = 4;

AlarmGroup groupOf(std::string_view group) {
    if (group == kAlarmOn) return AlarmGroup::On;
    if (group == kAlarmOff) return AlarmGroup::Off;
    return AlarmGroup::None;
}

// Keeps what one unit can make us hold bounded. Every complete line has gone
// by now, so text past the bound has no CR left: it is one endless line that
// no line end will ever come out of, and it goes whole so nothing is lost.
// Its LFs go, as later passes would drop them one by one.
AlarmGroup takeEndlessLine(std::string& pending, std::string& line) {
    line = std::move(pending);
    pending.clear();
    // As in every release, the first group is acted on and leaves the line.
    AlarmGroup group = AlarmGroup::None;
    if (const auto esc = line.find(ESC); esc != std::string::npos) {
        group = groupOf(std::string_view(line).substr(esc, kEscapeGroupLength));
        line.erase(esc, kEscapeGroupLength);
    }
    std::erase(line, LF);
    return group;
}

}  // namespace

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

LinePass takeOneLine(std::string& pending, std::string& line) {
    constexpr auto npos = std::string::npos;
    LinePass pass;

    // The pass works on the text as if its first escape group were gone. The
    // text is changed in place rather than through a working copy: while a
    // unit's text is past its bound this runs once per line over up to 128 KiB.
    const auto esc = pending.find(ESC);
    const bool hasGroup = esc != npos;
    if (hasGroup) {
        const std::string_view group = std::string_view(pending).substr(esc, kEscapeGroupLength);
        if (group.size() < kEscapeGroupLength) {
            return pass;  // the rest of the group comes with the next reply
        }
        pass.group = groupOf(group);
    }
    const auto groupEnd = hasGroup ? esc + kEscapeGroupLength : npos;
    const auto findOutsideGroup = [&](char c) {
        const auto at = pending.find(c);
        return hasGroup && at != npos && at >= esc && at < groupEnd ? pending.find(c, groupEnd) : at;
    };
    const auto cr = findOutsideGroup(CR);
    const auto lf = findOutsideGroup(LF);
    if (cr == npos) {
        if (lf == npos) return pass;  // the group is acted on again next time
        // Later position first, so the earlier one still holds.
        if (hasGroup && esc > lf) pending.erase(esc, kEscapeGroupLength);
        pending.erase(lf, 1);
        if (hasGroup && esc < lf) pending.erase(esc, kEscapeGroupLength);
        pass.result = ReleaseResult::Changed;
        return pass;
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
    pass.result = ReleaseResult::Released;
    return pass;
}

LineCutter::LineCutter(std::string& pending, Scope scope)
    : pending_(pending), tail_(takeUnfinishedGroup(pending)), scope_(scope) {
    // Nothing to cut: no pass, so no group is named either.
    if (scope_ == Scope::Reply && pending_.empty() && tail_.empty()) phase_ = Phase::Done;
}

LineCutter::~LineCutter() { pending_ += tail_; }

bool LineCutter::next(LineCut& cut, std::string& line) {
    cut = {};
    switch (phase_) {
    case Phase::Lines: {
        if (scope_ == Scope::WholeLines && pending_.find(CR) == std::string::npos) {
            phase_ = Phase::Done;
            return false;
        }
        const LinePass pass = takeOneLine(pending_, line);
        cut.group = pass.group;
        cut.released = pass.result == ReleaseResult::Released;
        if (!cut.released) phase_ = scope_ == Scope::Reply ? Phase::Bound : Phase::Done;
        return true;
    }
    case Phase::Bound:
        phase_ = Phase::Done;
        if (pending_.size() + tail_.size() <= kMaxPendingText) return false;
        cut.group = takeEndlessLine(pending_, line);
        cut.released = true;
        return true;
    case Phase::Done: break;
    }
    return false;
}

}  // namespace corvanta
