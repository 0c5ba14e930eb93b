#pragma once
// The Remote Keyboard session: the operator works one unit's keypad from the
// station while the line is in exclusive mode and the unit's display is
// mirrored on the remote screen.
#include <string>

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
// The questions the window asks before it sends Programming, Reset or the
// close: a key that needs one reaches pressRemoteKey only once answered Yes.
inline constexpr const char* kProgrammingTitle = "Remote Programmable";
std::string programmingQuestion(const std::string& remoteAddress);
inline constexpr const char* kResetTitle = "Reset Button";
inline constexpr const char* kResetQuestion = "Do you want to exit Programming mode?";
inline constexpr const char* kCloseRemoteQuestion = "Do you want to exit Programming Mode?";

// A click on key index, Programming and Reset already confirmed.
void pressRemoteKey(Station& station, int index);
// On the watchdog's tick: a Programming left unanswered is told.
void checkProgrammingAnswer(Station& station);
// The port came back during the session: a Reset confirmed while it was
// lost goes out now, and ends the session once it has left the line.
void resumeRemoteSession(Station& station);
// After a confirmed Reset has left the line, or from the window's close:
// back to polling from 00, the screen's texts emptied, the window hidden.
void endRemoteSession(Station& station);
// The window's close box, answered Yes: ends the session and discards the
// window, whose next use starts from a fresh screen.
void closeRemoteKeyboard(Station& station);

}  // namespace corvanta
