#pragma once
// "Set Clock" and "Read Clock", and the unit's clock reply: ESC "[" "TD" and
// day, month, year, hour, minute, second in packed BCD.
#include <array>
#include <string>

#include "protocol/station.h"

namespace corvanta {

// A byte as two upper-case hexadecimal digits: 0x25 gives "25", 0x7B "7B".
std::string hexPair(unsigned char byte);
// The two decimal digits a packed-BCD byte spells, or -1 when either half is above 9.
int bcdValue(unsigned char byte);

// "Set Clock": the dialog's date and time to clockUnitId. A date that its
// month and year do not have is never sent: the operator is told instead.
void sendSetClock(Station& station);
// "Read Clock": asks clockUnitId for its clock; the reply arrives in the stream.
void sendReadClock(Station& station);

// On the watchdog's tick: a Read Clock left unanswered is told, and the
// pickers stop showing a clock that is not this unit's.
void checkClockAnswer(Station& station);

// Puts the six bytes of a unit's clock reply (one text each) into the
// dialog's pickers, opening the dialog first when it is closed. Each byte
// stands alone: one that is not a value its picker has, or is missing,
// leaves that picker and its field as they were.
void applyClockReply(Station& station, const std::array<std::string, 6>& reply);

}  // namespace corvanta
