#pragma once
// The Remote Keyboard session: the operator works one unit's keypad from the
// station while the line is in exclusive mode and the unit's display is
// mirrored on the remote screen.
#include "protocol/station.h"

namespace corvanta {

// The window's keys, CmdPRG 0..6.
enum RemoteKeyIndex : int {
    KeyProgramming = 0, KeyUp, KeyDown, KeyEnter, KeyReset, KeyEraseCharacter, KeySaveStringInput,
    kRemoteKeyCount
};

// "&Remote Keyborad": takes the line, keys 1 to 6 off, the picker of the
// current range on "Address 00", the window shown.
void openRemoteKeyboard(Station& station);
// An entry chosen in the address picker; index outside the picker's list is passed over.
void selectRemoteAddress(Station& station, int index);
void buildKeyFrames(Station& station);
// A click on key index; Programming and Reset ask first.
void pressRemoteKey(Station& station, int index);
// After a confirmed Reset has left the line, or from the window's close:
// back to polling from 00, the screen's texts emptied, the window hidden.
void endRemoteSession(Station& station);
// The window's close box: asks, and on Yes ends the session and discards the
// window, whose next use starts from a fresh screen. false: the close is cancelled.
bool closeRemoteKeyboard(Station& station);

}  // namespace corvanta
