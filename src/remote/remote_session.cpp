#include "remote/remote_session.h"

#include "link/pacer.h"
#include "protocol/answer_wait.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "remote/remote_screen.h"

namespace corvanta {

namespace {

// Keys 5 and 6 take their frames from the other end of the payloads, whose
// order is the units' own ("/X" before "/B").
constexpr RemoteKey frameOfKey(int index) {
    switch (index) {
    case KeyProgramming: return RemoteKey::Programming;
    case KeyUp: return RemoteKey::Up;
    case KeyDown: return RemoteKey::Down;
    case KeyEnter: return RemoteKey::Enter;
    case KeyReset: return RemoteKey::Reset;
    case KeyEraseCharacter: return RemoteKey::EraseCharacter;
    default: return RemoteKey::SaveStringInput;
    }
}

int pickerSize(const RemoteKeyboardModel& remote) { return remote.picker64 ? kUnitCount : 32; }

void setKeysEnabled(Station& station, bool enabled) {
    station.state.remote.keysEnabled = enabled;
    station.shell.remoteKeyboardChanged();
}

}  // namespace

void openRemoteKeyboard(Station& station) {
    auto& s = station.state;
    enterExclusiveMode(station);
    s.remote.keysEnabled = false;
    s.remote.picker64 = s.range64;
    selectRemoteAddress(station, 0);
    s.remote.shown = true;
    station.shell.remoteKeyboardChanged();
    station.shell.showRemoteKeyboard();
    station.events.pollingChanged();
}

void selectRemoteAddress(Station& station, int index) {
    auto& s = station.state;
    if (index < 0 || index >= pickerSize(s.remote)) return;
    s.remote.pickerIndex = index;
    s.remoteAddress = twoDigitText(index);
    // Reported although the window made the choice: what the engine reported
    // before it reached this choice must not stand in the window after it.
    station.shell.remoteKeyboardChanged();
    station.events.pollingChanged();
}

void pressRemoteKey(Station& station, int index) {
    auto& s = station.state;
    if (index < 0 || index >= kRemoteKeyCount) return;
    // A key the window shows disabled does nothing, whoever calls.
    if (index != KeyProgramming && !s.remote.keysEnabled) return;
    // Programming and Reset come here confirmed: the window asked first.
    if (index == KeyProgramming) {
        setKeysEnabled(station, true);
    } else if (index == KeyReset) {
        s.endSessionAfterSend = true;
    }
    // Built afresh from the address chosen now, never from an earlier choice.
    startTransmission(station, buildKeyFrame(s.remoteAddress, frameOfKey(index)));
    if (index == KeyProgramming) expectAnswer(station, s.programmingAnswer, s.remoteAddress);
}

void checkProgrammingAnswer(Station& station) { answerOverdue(station, station.state.programmingAnswer); }

void resumeRemoteSession(Station& station) {
    auto& s = station.state;
    if (!s.remote.shown || !s.endSessionAfterSend) return;
    startTransmission(station, buildKeyFrame(s.remoteAddress, RemoteKey::Reset));
}

void endRemoteSession(Station& station) {
    auto& s = station.state;
    returnToPollMode(station);
    clearRemoteText(station);
    s.remote.keysEnabled = false;
    s.remote.shown = false;
    station.shell.remoteKeyboardChanged();
    station.shell.hideRemoteKeyboard();
    resumePolling(station);
}

void closeRemoteKeyboard(Station& station) {
    endRemoteSession(station);
    resetRemoteBackgrounds(station);
}

std::string programmingQuestion(const std::string& remoteAddress) {
    return "Do you want to select Address " + remoteAddress + " for Programming right?";
}

}  // namespace corvanta
