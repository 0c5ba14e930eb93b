#pragma once
// The clock dialog's model: seven pickers (four day pickers of 28 to 31
// entries, one of them visible; month, year, hour, minute, second, unit),
// each feeding one of clockFields or clockUnitId as a two-digit text.
#include "protocol/station.h"

namespace corvanta {

// Entries in a picker.
int clockPickerSize(ClockPicker picker);
// The picker's selection handler, by the operator or the program. index -1
// clears the selection and leaves its field's text as it was; an index the
// picker does not have changes nothing.
void selectClockPicker(Station& station, ClockPicker picker, int index);
// The operator chose an entry: the picker holds it from now on.
void chooseClockPicker(Station& station, ClockPicker picker, int index);
// Each second while the dialog is open: the date and time pickers that the
// operator has not chosen take the station's date and time, so that "Set
// Clock" sends the time the operator sees. A unit's clock from a reply stays.
void followStationClock(Station& station);
// Shows the day picker that the month has in that four-digit year.
void chooseDayPicker(Station& station, int month, int year);
// Days in month 1..12 of a four-digit year; every year divisible by 4 is a leap year.
int daysInMonth(int month, int year);

// A unit's clock is about to replace the date and time pickers: keeps them as
// they are, unless they already show a unit's clock.
void keepStationPickers(Station& station);
// The date and time pickers back to what they showed before a unit's clock
// replaced them, following the station's clock again; the unit picker stays.
void putBackStationPickers(Station& station);

// "Set Time / Date": takes the line; creates and loads the dialog when it is
// closed, otherwise only brings it forward.
void openClockDialog(Station& station);
// The dialog is created: the PC's date and time, unit 00.
void loadClockDialog(Station& station);
// Creates and loads the dialog when it is closed, and brings it forward.
void showLoadedClockDialog(Station& station);
// The close box: back to polling from 00 and the alarm beep stopped.
void closeClockDialog(Station& station);

}  // namespace corvanta
