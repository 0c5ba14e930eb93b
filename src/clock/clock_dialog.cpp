/*
 * Keeps the clock dialog's picker model in SessionState: each picker's selection index, whether
 * the operator has chosen it, and the text field it writes. selectClockPicker is where selections
 * and fields change. loadClockDialog fills the pickers from the PC clock, and followStationClock
 * keeps unchosen ones on that clock. keepStationPickers and putBackStationPickers save and restore
 * the pickers around a unit's clock. The four day pickers share one field, and chooseDayPicker
 * picks the visible one from month and year.
 */
#include "clock/clock_dialog.h"

#include "protocol/frames.h"
#include "protocol/session.h"

namespace corvanta {

namespace {

// The field a picker writes, and the number its entry at index stands for.
std::string* fieldOf(SessionState& s, ClockPicker picker) {
    // All four day pickers write clockFields[0]; the fields run day, month, year, hour, minute,
    // second. The result is nullptr only for a value outside the enumerators, which
    // selectClockPicker range-checks before calling.
    switch (picker) {
    case Day28:
    case Day29:
    case Day30:
    case Day31: return &s.clockFields[0];
    case ComboMonth: return &s.clockFields[1];
    case ComboYear: return &s.clockFields[2];
    case ComboHour: return &s.clockFields[3];
    case ComboMinute: return &s.clockFields[4];
    case ComboSecond: return &s.clockFields[5];
    case ComboID: return &s.clockUnitId;
    default: return nullptr;
    }
}

// Relies on the day pickers and ComboMonth coming first in the enumeration, since their entry 0
// stands for 1. Day31 index 30 writes "31", while ComboHour index 0 writes "00".
bool countsFromOne(ClockPicker picker) { return picker <= ComboMonth; }

}  // namespace

int clockPickerSize(ClockPicker picker) {
    switch (picker) {
    case Day28: return 28;
    case Day29: return 29;
    case Day30: return 30;
    case Day31: return 31;
    case ComboMonth: return 12;
    case ComboYear: return 100;
    case ComboHour: return 24;
    case ComboMinute:
    case ComboSecond: return 60;
    case ComboID: return kUnitCount;
    default: return 0;
    }
}

void selectClockPicker(Station& station, ClockPicker picker, int index) {
    auto& s = station.state;
    if (picker < 0 || picker >= kClockPickerCount) return;
    if (index < -1 || index >= clockPickerSize(picker)) return;
    s.clock.selection[picker] = index;
    if (index >= 0) *fieldOf(s, picker) = twoDigitText(countsFromOne(picker) ? index + 1 : index);
    if (picker == ComboID) station.events.pollingChanged();
}

void chooseClockPicker(Station& station, ClockPicker picker, int index) {
    auto& s = station.state;
    selectClockPicker(station, picker, index);
    // Goes on only when the selection took, so an index the picker refused does not mark it held.
    if (picker < 0 || picker >= kClockPickerCount || s.clock.selection[picker] != index) return;
    // The four day pickers write one field: a day chosen in one is the day.
    if (picker <= Day31) {
        for (int day = Day28; day <= Day31; ++day) s.clock.held[day] = true;
    } else {
        s.clock.held[picker] = true;
    }
    // Reported although the window made the choice: a second's move that the
    // engine reported before it reached this choice must not stand after it.
    station.shell.clockDialogChanged();
}

void followStationClock(Station& station) {
    auto& s = station.state;
    if (!s.clock.open || s.clock.showsUnitClock) return;
    // Snapshots for the comparison at the end, so the shell is told only when a selection, the
    // visible day picker or a field actually changed.
    const ClockDialogModel before = s.clock;
    const auto fieldsBefore = s.clockFields;
    const auto& held = s.clock.held;
    const LocalDateTime now = station.clock.now();
    // As the dialog's load does, but only while neither the day nor its
    // month and year were chosen: the operator's day stays in its picker.
    if (!held[Day31] && !held[ComboMonth] && !held[ComboYear]) chooseDayPicker(station, now.month, now.year);
    if (!held[Day31] && s.clock.visibleDayPicker >= 0)
        selectClockPicker(station, static_cast<ClockPicker>(s.clock.visibleDayPicker), now.day - 1);
    // The year index is the year modulo 100: 2024 selects entry 24.
    const std::pair<ClockPicker, int> following[] = {
        {ComboMonth, now.month - 1}, {ComboYear, now.year % 100}, {ComboHour, now.hour},
        {ComboMinute, now.minute},   {ComboSecond, now.second},
    };
    for (const auto& [picker, index] : following)
        if (!held[picker]) selectClockPicker(station, picker, index);
    if (s.clock.selection != before.selection || s.clock.visibleDayPicker != before.visibleDayPicker ||
        s.clockFields != fieldsBefore)
        station.shell.clockDialogChanged();
}

// A month outside 1..12 gives 0, which chooseDayPicker and sendSetClock treat as having no valid
// day.
int daysInMonth(int month, int year) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return year % 4 == 0 ? 29 : 28;
    default: return month >= 1 && month <= 12 ? 31 : 0;
    }
}

void chooseDayPicker(Station& station, int month, int year) {
    const int days = daysInMonth(month, year);
    // Relies on Day28..Day31 being consecutive: 30 days give Day28 + 2, which is Day30, and
    // February 2024 gives Day29.
    station.state.clock.visibleDayPicker = days == 0 ? -1 : Day28 + (days - 28);
}

void keepStationPickers(Station& station) {
    auto& s = station.state;
    // Returns early so that a second reply does not overwrite the saved station pickers with the
    // first unit's clock.
    if (s.clock.showsUnitClock) return;
    s.clockBeforeReply = s.clock;
    s.clockFieldsBeforeReply = s.clockFields;
    s.clock.showsUnitClock = true;
}

void putBackStationPickers(Station& station) {
    auto& s = station.state;
    if (!s.clock.showsUnitClock) return;
    // Restores Day28 through ComboSecond only, so ComboID stays. followStationClock then brings
    // unheld pickers up to the present, since the saved copy may be minutes old.
    for (int p = Day28; p <= ComboSecond; ++p) {
        s.clock.selection[p] = s.clockBeforeReply.selection[p];
        s.clock.held[p] = s.clockBeforeReply.held[p];
    }
    s.clock.visibleDayPicker = s.clockBeforeReply.visibleDayPicker;
    s.clockFields = s.clockFieldsBeforeReply;
    s.clock.showsUnitClock = false;
    followStationClock(station);
}

void loadClockDialog(Station& station) {
    auto& s = station.state;
    const LocalDateTime now = station.clock.now();
    chooseDayPicker(station, now.month, now.year);
    if (s.clock.visibleDayPicker >= 0)
        selectClockPicker(station, static_cast<ClockPicker>(s.clock.visibleDayPicker), now.day - 1);
    selectClockPicker(station, ComboMonth, now.month - 1);
    selectClockPicker(station, ComboYear, now.year % 100);
    selectClockPicker(station, ComboHour, now.hour);
    selectClockPicker(station, ComboMinute, now.minute);
    selectClockPicker(station, ComboSecond, now.second);
    selectClockPicker(station, ComboID, 0);
    s.clockFields[0] = twoDigitText(now.day);
    s.exclusiveMode = true;
    s.endSessionAfterSend = false;
}

void showLoadedClockDialog(Station& station) {
    auto& s = station.state;
    if (!s.clock.open) {
        // A fresh model clears every held flag and showsUnitClock before the load.
        s.clock = ClockDialogModel{};
        s.clock.open = true;
        loadClockDialog(station);
    }
    station.shell.showClockDialog();
    station.events.pollingChanged();
}

void openClockDialog(Station& station) {
    enterExclusiveMode(station);
    showLoadedClockDialog(station);
}

void closeClockDialog(Station& station) {
    auto& s = station.state;
    returnToPollMode(station);
    s.alarmBeep = false;
    s.beepTick = 0;
    // Resetting the model, open flag included, makes the next showLoadedClockDialog load from the
    // PC clock again.
    s.clock = ClockDialogModel{};
    resumePolling(station);
}

}  // namespace corvanta
