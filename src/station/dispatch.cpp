#include "station/dispatch.h"

#include <string>
#include <variant>

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "link/pacer.h"
#include "link/transmitter.h"
#include "monitor/line_release.h"
#include "monitor/poll.h"
#include "monitor/receiver.h"
#include "monitor/unit_log.h"
#include "protocol/answer_wait.h"
#include "protocol/frames.h"
#include "remote/remote_screen.h"
#include "remote/remote_session.h"
#include "remote/terminal_parser.h"

namespace corvanta {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void applyAlarmGroup(Station& station, int unit, AlarmGroup group) {
    auto& s = station.state;
    if (group == AlarmGroup::On) {
        showUnitIndicator(station, unit, IndicatorColour::Blue);
        s.unitAlarm[unit] = 1;
        s.alarmBeep = true;
        s.beepTick = 0;
        station.events.alarmGroup(unit, true);
    } else if (group == AlarmGroup::Off) {
        showUnitIndicator(station, unit, IndicatorColour::Green);
        s.unitAlarm[unit] = 0;
        s.alarmBeep = false;
        station.events.alarmGroup(unit, false);
    }
}

// A released line goes to the unit's log file of the day, its live window
// when that is open, and whoever watches the station's events.
void releaseLine(Station& station, int unit, const std::string& addressText, const std::string& line) {
    auto& s = station.state;
    appendLogLine(station, addressText, line);
    if (s.unitWindowOpen[unit] == 1 && s.unitWindow[unit] != nullptr) s.unitWindow[unit]->appendLine(line);
    station.events.lineReleased(unit, line);
}

// Every group and line the cutter gives, in order: a line's alarm is acted on
// before the line goes.
void releaseLines(Station& station, int unit, LineCutter::Scope scope) {
    LineCutter cutter(station.state.unitPending[unit], scope);
    const std::string address = twoDigitText(unit);
    std::string line;
    LineCut cut;
    while (cutter.next(cut, line)) {
        applyAlarmGroup(station, unit, cut.group);
        if (cut.released) releaseLine(station, unit, address, line);
    }
}

void applyReply(Station& station, const FrameComplete& frame) {
    auto& s = station.state;
    const int unit = frame.unit;
    station.events.unitAnswered(unit);
    // A unit in alarm stays blue whatever it answers until its alarm ends:
    // "nothing to report" from it is no all-clear.
    const bool inAlarm = s.unitAlarm[unit] == 1;
    if (frame.kind == ReplyKind::Nak && s.unitPending[unit].empty()) {
        showUnitIndicator(station, unit, inAlarm ? IndicatorColour::Blue : IndicatorColour::Yellow);
        return;
    }
    if (!inAlarm) showUnitIndicator(station, unit, IndicatorColour::Green);
    s.unitPending[unit] += frame.text;
    releaseLines(station, unit, LineCutter::Scope::Reply);
}

void applyReceiverStep(Station& station, const ReceiverStep& step) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&station](const FrameBegun&) { endPollReplyWait(station.state.pollReply); },
                   [&station](const FrameComplete& frame) { applyReply(station, frame); },
                   [](const BadFrame&) {},
               },
               step);
}

void applyTerminalStep(Station& station, const TerminalStep& step) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&station](const CellDrawn& cell) {
                       paintRemoteCell(station.state.remoteScreen, cell);
                       station.shell.remoteCellChanged(cell.row, cell.col);
                   },
                   [](const PenMoved&) {},
                   [&station](const ScreenCleared&) {
                       clearRemoteText(station);
                       resetRemoteBackgrounds(station);
                   },
                   [&station](const ClockReplyCaptured& reply) { applyClockReply(station, reply.bytes); },
               },
               step);
}

// One character of a poll reply, already read off the port.
void receiveReplyChar(Station& station, char c) {
    applyReceiverStep(station, receiveReplyByte(station.state.receiver, c, station.clock.monotonicNow()));
}

}  // namespace

void afterFrameDrained(Station& station) {
    auto& s = station.state;
    notePollFrameDrained(station);
    if (!s.exclusiveMode) {
        if (!s.awaitingFirstPoll) advancePollAddress(station);
        station.pollTimer.setInterval(kPollIntervalMs);
        station.pollTimer.setEnabled(true);
        noteFrameDrained(s.transmitter, true, s.pollReply.due);
    } else {
        noteFrameDrained(s.transmitter, false, false);
        if (s.endSessionAfterSend) endRemoteSession(station);
    }
}

void onWatchdog(Station& station) {
    const bool wasLost = station.state.portLost;
    watchdogTick(station);
    if (wasLost && !station.state.portLost && station.state.exclusiveMode) resumeRemoteSession(station);
    checkClockAnswer(station);
    checkProgrammingAnswer(station);
    followStationClock(station);
}

void onCommEvent(Station& station, int commEvent) {
    switch (commEvent) {
    case CommSendComplete:
        // A session's key and clock frames end a reply that lost its ETX, as
        // the next poll frame does in poll mode: a unit answers them only
        // once they are out, so a quiet line by then means that reply is over.
        if (station.state.exclusiveMode) endSilentReply(station);
        if (onSendComplete(station)) afterFrameDrained(station);
        break;
    case CommReceive: {
        char c = 0;
        if (!station.port.readChar(c)) break;
        // In exclusive mode, too, the reply to the last poll may still be
        // arriving when a session takes the line, or begin only after it did
        // (the poll was still going out, or the unit answers a little late):
        // the unit's terminal stream begins after that reply's ETX.
        if (!station.state.exclusiveMode || station.state.receiver.inProgress() ||
            (c == SOH && pollReplyDue(station))) {
            receiveReplyChar(station, c);
            break;
        }
        // Whatever the unit's stream brings answers a Programming.
        endAnswerWait(station.state.programmingAnswer);
        applyTerminalStep(station, parseTerminalByte(station.state.terminal, c));
        break;
    }
    default:
        break;
    }
}

void releasePendingLines(Station& station) {
    for (int unit = 0; unit < kUnitCount; ++unit) releaseLines(station, unit, LineCutter::Scope::WholeLines);
    retryUnwrittenLogLines(station);
}

}  // namespace corvanta
