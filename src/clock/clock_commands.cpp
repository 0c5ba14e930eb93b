/*
 * Builds the Set Clock and Read Clock frames for the unit in clockUnitId, and puts a unit's clock
 * reply into the dialog. A Read Clock starts an answer wait on clockAnswer. A reply ends that wait
 * and replaces the station's pickers with the unit's clock. When the wait runs out instead,
 * checkClockAnswer puts the station's pickers back.
 */
#include "clock/clock_commands.h"

#include <algorithm>

#include "clock/clock_dialog.h"
#include "link/pacer.h"
#include "protocol/answer_wait.h"
#include "protocol/frames.h"

namespace corvanta {

namespace {

std::string unitAddress(const std::string& unitId) {
    // A one-character id is padded: "5" goes out as "05", and longer ids go as they are.
    return unitId.size() == 1 ? "0" + unitId : unitId;
}

int fieldNumber(const std::string& field) { return addressNumber(field); }


}  // namespace

std::string hexPair(unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte / 16], kDigits[byte % 16]};
}

int bcdValue(unsigned char byte) {
    const std::string pair = hexPair(byte);
    // Compares characters, since the hexadecimal letters sort after '9' in ASCII: 0x59 gives 59,
    // and 0x5A gives -1.
    return pair[0] <= '9' && pair[1] <= '9' ? (pair[0] - '0') * 10 + (pair[1] - '0') : -1;
}

void sendSetClock(Station& station) {
    auto& s = station.state;
    const auto& f = s.clockFields;
    const int day = fieldNumber(f[0]);
    const int month = fieldNumber(f[1]);
    // The year field holds two digits, so 2000 is added for the leap-year test. A month outside
    // 1..12 has 0 days, so any day is refused for it.
    const int year = fieldNumber(f[2]);
    // A unit takes whatever it is sent; 31 February would corrupt its clock.
    if (day < 1 || day > daysInMonth(month, 2000 + year)) {
        showStationMessage(station, kAppTitle, f[0] + "/" + f[1] + "/" + f[2] + " is not a valid date.");
        return;
    }
    // The unit need not answer it, and it may cut a Read Clock still going out.
    endAnswerWait(s.clockAnswer);
    startTransmission(station, buildSetClockFrame(unitAddress(s.clockUnitId), f));
}

void sendReadClock(Station& station) {
    auto& s = station.state;
    const std::string address = unitAddress(s.clockUnitId);
    startTransmission(station, buildReadClockFrame(address));
    expectAnswer(station, s.clockAnswer, address);
}

void checkClockAnswer(Station& station) {
    if (!answerOverdue(station, station.state.clockAnswer)) return;
    // The reply carries no address: the clock the pickers show, from an
    // earlier reply, would pass for this unit's.
    if (station.state.clock.open && station.state.clock.showsUnitClock) {
        putBackStationPickers(station);
        station.shell.clockDialogChanged();
    }
}

void applyClockReply(Station& station, const std::array<std::string, 6>& reply) {
    auto& s = station.state;
    const auto replyValue = [&reply](int index) {
        const std::string& byte = reply[static_cast<std::size_t>(index)];
        return byte.empty() ? -1 : bcdValue(static_cast<unsigned char>(byte[0]));
    };
    // The dialog is shown before keepStationPickers runs, so a dialog opened by this reply first
    // loads the PC clock, and that is what gets kept.
    showLoadedClockDialog(station);
    endAnswerWait(s.clockAnswer);
    keepStationPickers(station);

    // Year and month go in before the day, because the visible day picker depends on them. A reply
    // of 29 February 24 shows Day29 and selects index 28. A reply of 30 February asks for index
    // 29, which Day29 refuses, so the day stays as it was.
    if (const int year = replyValue(2); year >= 0) selectClockPicker(station, ComboYear, year);
    if (const int month = replyValue(1); month >= 0) selectClockPicker(station, ComboMonth, month - 1);
    s.clock.visibleDayPicker = -1;
    const int day = replyValue(0);
    const int monthIndex = s.clock.selection[ComboMonth];
    if (monthIndex >= 0) {
        // When no year is selected, the year is taken as 2000.
        chooseDayPicker(station, monthIndex + 1, 2000 + std::max(0, s.clock.selection[ComboYear]));
        if (day >= 0 && s.clock.visibleDayPicker >= 0)
            selectClockPicker(station, static_cast<ClockPicker>(s.clock.visibleDayPicker), day - 1);
    }
    if (const int hour = replyValue(3); hour >= 0) selectClockPicker(station, ComboHour, hour);
    if (const int minute = replyValue(4); minute >= 0) selectClockPicker(station, ComboMinute, minute);
    if (const int second = replyValue(5); second >= 0) selectClockPicker(station, ComboSecond, second);
    station.shell.clockDialogChanged();
}

}  // namespace corvanta
