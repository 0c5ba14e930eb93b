/*
 * Tests the clock dialog against a TestStation: loading the station's date and time into six
 * two-digit fields, picker selections, the set and read clock frames written to the port, how each
 * byte of a unit's packed-BCD clock reply is applied, the watchdog's notice for a unit that does
 * not answer, and closing back to polling. Each case drives the station through its entry points
 * (dialog calls, comm events, watchdog ticks) and then checks state, the port's written bytes and
 * the recording shell. Loops build a fresh TestStation per case, so no dialog state carries from
 * one case to the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "monitor/poll.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "remote/remote_session.h"
#include "station/dispatch.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::TestStation;
using Fields = std::array<std::string, 6>;

// Fixture whose station is already polling, with helpers that set the fake wall clock, pump
// send-complete events and step the monotonic clock between watchdog calls.
struct ClockTest : ::testing::Test {
    TestStation t;
    ClockTest() { t.startPolling(); }
    // The wall clock is set first because opening loads the fields from it.
    void open(LocalDateTime now) {
        t.clock.time = now;
        openClockDialog(t.station);
    }
    // Each CommSendComplete moves the transmitter on; the loop runs until txQueue is empty, and
    // one more event follows it.
    void drain() {
        while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
        onCommEvent(t.station, CommSendComplete);
    }
    // The unit's clock reply as it arrives on the line.
    void reply(const std::string& sixBytes) { t.receive("\x1b[TD" + sixBytes); }
    // A selection of -1 means nothing is selected, the lower end the range check in
    // EachByteStandsAlone allows.
    int selection(ClockPicker picker) const { return t.state.clock.selection[picker]; }
    // Watchdog ticks a second apart, the first after phase, for the seconds given.
    void ticks(std::chrono::milliseconds phase, int count) {
        t.clock.monotonic += phase;
        for (int i = 0; i < count; ++i) {
            if (i > 0) t.clock.monotonic += std::chrono::seconds(1);
            onWatchdog(t.station);
        }
    }
    // -1 when no day picker is shown, as after a reply with month zero.
    int visible() const { return t.state.clock.visibleDayPicker; }
};

// daySelection is the day minus one, and the day picker follows the month's length: February 2008
// gives Day29, February 2007 Day28, June Day30.
struct LoadCase {
    LocalDateTime now;
    int dayPicker;
    int daySelection;
    Fields fields;
};

TEST_F(ClockTest, LoadTakesThePcsDateAndTimeAndUnit00) {
    const LoadCase cases[] = {
        {{2007, 8, 22, 16, 50, 5}, Day31, 21, {"22", "08", "07", "16", "50", "05"}},
        {{2007, 8, 31, 0, 0, 0}, Day31, 30, {"31", "08", "07", "00", "00", "00"}},
        {{2007, 3, 9, 23, 59, 59}, Day31, 8, {"09", "03", "07", "23", "59", "59"}},
        {{2008, 2, 29, 12, 0, 0}, Day29, 28, {"29", "02", "08", "12", "00", "00"}},
        {{2007, 2, 14, 12, 0, 0}, Day28, 13, {"14", "02", "07", "12", "00", "00"}},
        {{2100, 6, 30, 1, 2, 3}, Day30, 29, {"30", "06", "00", "01", "02", "03"}},
    };
    // A fresh station per case, since opening a dialog already open keeps its fields.
    for (const auto& c : cases) {
        TestStation fresh;
        fresh.clock.time = c.now;
        openClockDialog(fresh.station);
        const auto& s = fresh.state;
        // The year field is two digits, so 2100 shows as "00".
        SCOPED_TRACE(c.fields[0] + "/" + c.fields[1] + "/" + c.fields[2]);
        EXPECT_EQ(s.clock.visibleDayPicker, c.dayPicker);
        EXPECT_EQ(s.clock.selection[c.dayPicker], c.daySelection);
        EXPECT_EQ(s.clockFields, c.fields);
        EXPECT_EQ(s.clockUnitId, "00");
        EXPECT_EQ(s.clock.selection[ComboID], 0);
        EXPECT_TRUE(s.exclusiveMode);
        EXPECT_EQ(fresh.shell.clockShown, 1);
    }
}

TEST_F(ClockTest, OpeningAgainOnlyBringsTheDialogForward) {
    open({2007, 8, 22, 16, 50, 5});
    // Month index 1 writes "02", but selecting does not switch the visible day picker away from
    // Day31.
    selectClockPicker(t.station, ComboMonth, 1);  // "02": the 31-day picker stays
    selectClockPicker(t.station, ComboID, 12);
    // A new time before the second open must not reach the fields.
    t.clock.time = {2009, 1, 1, 0, 0, 0};
    openClockDialog(t.station);
    EXPECT_EQ(t.state.clockFields, (Fields{"22", "02", "07", "16", "50", "05"}));
    EXPECT_EQ(visible(), Day31);
    EXPECT_EQ(t.state.clockUnitId, "12");
    EXPECT_EQ(t.shell.clockShown, 2);
}

TEST_F(ClockTest, SelectionsWriteTwoDigitFieldsAndOutOfRangeChangesNothing) {
    open({2007, 8, 22, 16, 50, 5});
    // A picker index writes index plus one for the day, so 2 becomes "03"; hour 24 and minute -2
    // are out of range and leave "16" and "50", while unit 63 is accepted.
    selectClockPicker(t.station, Day28, 2);  // a hidden day picker writes the day too
    selectClockPicker(t.station, ComboYear, 99);
    selectClockPicker(t.station, ComboHour, 24);
    selectClockPicker(t.station, ComboMinute, -2);
    selectClockPicker(t.station, ComboID, 63);
    EXPECT_EQ(t.state.clockFields, (Fields{"03", "08", "99", "16", "50", "05"}));
    EXPECT_EQ(t.state.clockUnitId, "63");
    EXPECT_EQ(selection(ComboHour), 16);
}

TEST_F(ClockTest, ClockFramesByteByByte) {
    open({2007, 8, 22, 16, 50, 0});
    selectClockPicker(t.station, ComboID, 5);
    sendSetClock(t.station);
    drain();
    // SOH, the two-digit unit, STX, "<SETTIME" with day, month, year, hour, minute and second,
    // then ETX: 1 + 2 + 1 + 8 + 12 + 1 = 25 bytes.
    EXPECT_EQ(t.port.written, std::string("\x01" "05\x02<SETTIME220807165000\x03"));
    EXPECT_EQ(t.port.written.size(), 25u);

    t.port.written.clear();
    selectClockPicker(t.station, ComboID, 12);
    sendReadClock(t.station);
    drain();
    EXPECT_EQ(t.port.written, std::string("\x01" "12\x02<READTIME\x03"));
    // The dialog keeps the line after a read; polling does not resume.
    EXPECT_TRUE(t.state.exclusiveMode);  // nothing hands the line on
}

TEST_F(ClockTest, SetClockTwiceReplacesTheRestOfTheFirstFrame) {
    open({2007, 8, 22, 16, 50, 0});
    sendSetClock(t.station);
    // One send-complete has written "\x01" and "0" of the first frame; the second send drops the
    // rest and the whole new frame follows.
    onCommEvent(t.station, CommSendComplete);
    selectClockPicker(t.station, ComboMinute, 51);
    sendSetClock(t.station);
    drain();
    EXPECT_EQ(t.port.written, std::string("\x01" "0\x01" "00\x02<SETTIME220807165100\x03"));
}

TEST_F(ClockTest, ADateTheMonthLacksIsNeverSent) {
    struct Case {
        int day, month, year;  // picker positions: day - 1, month - 1, two-digit year
        const char* message;
    };
    const Case cases[] = {
        {31, 2, 7, "31/02/07 is not a valid date."},
        {29, 2, 7, "29/02/07 is not a valid date."},
        {31, 4, 7, "31/04/07 is not a valid date."},
        {29, 2, 8, nullptr},
        {31, 12, 99, nullptr},
        {30, 6, 0, nullptr},
    };
    // Without draining, a valid date shows only its first byte, SOH, on the port; an invalid one
    // writes nothing and shows one message.
    for (const auto& c : cases) {
        TestStation fresh;
        fresh.startPolling();
        fresh.clock.time = {2007, 8, 22, 16, 50, 0};
        openClockDialog(fresh.station);
        selectClockPicker(fresh.station, Day31, c.day - 1);
        selectClockPicker(fresh.station, ComboMonth, c.month - 1);
        selectClockPicker(fresh.station, ComboYear, c.year);
        sendSetClock(fresh.station);
        if (c.message) {
            ASSERT_EQ(fresh.shell.messages.size(), 1u);
            EXPECT_EQ(fresh.shell.messages[0].title, "Corvanta");
            EXPECT_EQ(fresh.shell.messages[0].text, c.message);
            EXPECT_TRUE(fresh.port.written.empty());
        } else {
            EXPECT_TRUE(fresh.shell.messages.empty()) << c.day << "/" << c.month;
            EXPECT_EQ(fresh.port.written, "\x01");
        }
    }
}

TEST_F(ClockTest, HexPairAndPackedBcd) {
    EXPECT_EQ(hexPair(0x25), "25");
    EXPECT_EQ(hexPair(0x07), "07");
    EXPECT_EQ(hexPair(0x7B), "7B");
    EXPECT_EQ(hexPair(0xFF), "FF");
    EXPECT_EQ(bcdValue(0x59), 59);
    EXPECT_EQ(bcdValue(0x00), 0);
    // -1 when either nibble is above 9: 0x1A fails on its low nibble, 0xA1 on its high one.
    EXPECT_EQ(bcdValue(0x1A), -1);
    EXPECT_EQ(bcdValue(0xA1), -1);
}

// A daySelection or monthSelection of -1 means the reply cleared that picker.
struct ReplyCase {
    const char* name;
    const char bytes[7];  // day, month, year, hour, minute, second
    int dayPicker;
    int daySelection;  // in the visible day picker
    int monthSelection;
    Fields fields;
};

// The dialog was loaded on 22 August 2007 at 10:30:00 before each reply.
const ReplyCase kReplies[] = {
    {"WholeReply", "\x22\x08\x07\x16\x50\x05", Day31, 21, 7, {"22", "08", "07", "16", "50", "05"}},
    {"LeapFebruary", "\x29\x02\x08\x10\x30\x00", Day29, 28, 1, {"29", "02", "08", "10", "30", "00"}},
    {"DayTheMonthLacksIsNotApplied", "\x29\x02\x07\x10\x30\x00", Day28, -1, 1,
     {"22", "02", "07", "10", "30", "00"}},
    {"ThirtyFirstOfApril", "\x31\x04\x07\x10\x30\x00", Day30, -1, 3, {"22", "04", "07", "10", "30", "00"}},
    {"HourWithALetter", "\x05\x08\x07\x1A\x45\x15", Day31, 4, 7, {"05", "08", "07", "10", "45", "15"}},
    {"Hour24", "\x05\x08\x07\x24\x45\x15", Day31, 4, 7, {"05", "08", "07", "10", "45", "15"}},
    {"Month13KeepsTheMonthAndItsDayPicker", "\x30\x13\x07\x10\x30\x00", Day31, 29, 7,
     {"30", "08", "07", "10", "30", "00"}},
    {"MonthZeroClearsItAndHidesEveryDayPicker", "\x15\x00\x07\x10\x30\x00", -1, -1, -1,
     {"22", "08", "07", "10", "30", "00"}},
    {"DayZeroClearsTheDay", "\x00\x08\x07\x10\x30\x00", Day31, -1, 7,
     {"22", "08", "07", "10", "30", "00"}},
    {"MinuteAndSecondBeyond59", "\x22\x08\x07\x10\x60\x99", Day31, 21, 7, {"22", "08", "07", "10", "30", "00"}},
};

class ClockReply : public ::testing::TestWithParam<ReplyCase> {};

// Each byte is judged alone: an invalid or out-of-range byte leaves its field as loaded, and the
// others still apply. For 29/02/07 the month moves to Day28, whose range lacks 29, so the day is
// cleared and its field stays "22".
TEST_P(ClockReply, EachByteStandsAlone) {
    const ReplyCase& c = GetParam();
    TestStation t;
    t.startPolling();
    openClockDialog(t.station);
    t.receive("\x1b[TD" + std::string(c.bytes, 6));
    const auto& clock = t.state.clock;
    EXPECT_EQ(clock.visibleDayPicker, c.dayPicker);
    if (c.dayPicker >= 0) {
        EXPECT_EQ(clock.selection[c.dayPicker], c.daySelection);
    }
    EXPECT_EQ(clock.selection[ComboMonth], c.monthSelection);
    EXPECT_EQ(t.state.clockFields, c.fields);
    // Whatever the reply held, every picker's selection stays between -1 and its size minus one.
    for (int picker = 0; picker < kClockPickerCount; ++picker) {
        const int selected = clock.selection[picker];
        EXPECT_TRUE(selected >= -1 && selected < clockPickerSize(static_cast<ClockPicker>(picker)));
    }
    EXPECT_GE(t.shell.clockChanges, 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, ClockReply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply's 25/12/07 13:45:30 becomes the fields, so the set frame carries the unit's time, not
// the station's.
TEST_F(ClockTest, SetClockRightAfterAReplySendsTheUnitsOwnTime) {
    open({2007, 8, 22, 10, 30, 0});
    reply("\x25\x12\x07\x13\x45\x30");
    sendSetClock(t.station);
    drain();
    EXPECT_EQ(t.port.written, std::string("\x01" "00\x02<SETTIME251207134530\x03"));
}

TEST_F(ClockTest, AUnitThatDoesNotAnswerReadClockIsToldWithinTwoSeconds) {
    using std::chrono::milliseconds;
    // Wherever the watchdog's second falls after the command.
    for (const int phase : {1, 250, 899, 901, 999, 1000}) {
        TestStation fresh;
        fresh.startPolling();
        openClockDialog(fresh.station);
        selectClockPicker(fresh.station, ComboID, 45);
        sendReadClock(fresh.station);
        const auto sent = fresh.clock.monotonic;
        milliseconds toldAfter{-1};
        fresh.clock.monotonic += milliseconds(phase);
        for (int tick = 0; tick < 5; ++tick, fresh.clock.monotonic += std::chrono::seconds(1)) {
            onWatchdog(fresh.station);
            if (toldAfter.count() < 0 && !fresh.shell.messages.empty())
                toldAfter = std::chrono::duration_cast<milliseconds>(fresh.clock.monotonic - sent);
        }
        SCOPED_TRACE(phase);
        ASSERT_EQ(fresh.shell.messages.size(), 1u);
        EXPECT_EQ(fresh.shell.messages[0].title, "Corvanta");
        EXPECT_EQ(fresh.shell.messages[0].text, "Unit 45 does not answer");
        EXPECT_GE(toldAfter, milliseconds(500));  // an answer takes a few milliseconds
        EXPECT_LE(toldAfter, milliseconds(2000));
    }
}

// One tick at 300 ms arms nothing visible; after a reply, a set or a close, five more seconds of
// ticks must show no message.
TEST_F(ClockTest, ReadClockAnsweredOrOverriddenTellsNothing) {
    const std::pair<const char*, std::function<void(TestStation&)>> afterRead[] = {
        {"reply", [](TestStation& t) { t.receive("\x1b[TD\x22\x08\x07\x16\x50\x05"); }},
        {"set clock", [](TestStation& t) { sendSetClock(t.station); }},
        {"closed", [](TestStation& t) { closeClockDialog(t.station); }},
    };
    for (const auto& [name, then] : afterRead) {
        TestStation fresh;
        fresh.startPolling();
        openClockDialog(fresh.station);
        sendReadClock(fresh.station);
        fresh.clock.monotonic += std::chrono::milliseconds(300);
        onWatchdog(fresh.station);
        then(fresh);
        for (int tick = 0; tick < 5; ++tick) {
            fresh.clock.monotonic += std::chrono::seconds(1);
            onWatchdog(fresh.station);
        }
        EXPECT_TRUE(fresh.shell.messages.empty()) << name;
    }
}

// Unit 5's reply replaced the fields; the timeout for unit 45 puts back the values loaded on
// opening, while the unit ID stays "45".
TEST_F(ClockTest, NoAnswerPutsBackThePickersAnotherUnitsClockReplaced) {
    open({2007, 8, 22, 16, 50, 5});
    selectClockPicker(t.station, ComboID, 5);
    sendReadClock(t.station);
    reply("\x25\x12\x06\x09\x15\x30");
    ASSERT_EQ(t.state.clockFields, (Fields{"25", "12", "06", "09", "15", "30"}));

    selectClockPicker(t.station, ComboID, 45);
    sendReadClock(t.station);
    const int changes = t.shell.clockChanges;
    // Ticks at 1 s and 2 s after the read, within the two-second bound.
    ticks(std::chrono::seconds(1), 2);
    ASSERT_EQ(t.shell.messages.size(), 1u);
    EXPECT_EQ(t.state.clockFields, (Fields{"22", "08", "07", "16", "50", "05"}));
    EXPECT_EQ(selection(Day31), 21);
    EXPECT_EQ(selection(ComboYear), 7);
    EXPECT_EQ(selection(ComboHour), 16);
    EXPECT_EQ(visible(), Day31);
    EXPECT_EQ(t.state.clockUnitId, "45");
    EXPECT_GT(t.shell.clockChanges, changes);
}

// Pickers the operator has not chosen follow the wall clock on each watchdog tick.
TEST_F(ClockTest, PickersFollowTheStationsClockUntilTheOperatorChoosesThem) {
    open({2007, 8, 22, 16, 50, 5});
    t.clock.time = {2007, 8, 22, 16, 50, 6};
    const int changes = t.shell.clockChanges;
    onWatchdog(t.station);
    EXPECT_EQ(t.state.clockFields, (Fields{"22", "08", "07", "16", "50", "06"}));
    EXPECT_GT(t.shell.clockChanges, changes);

    // The minute chosen holds; the rest goes on, into September's day picker.
    chooseClockPicker(t.station, ComboMinute, 10);
    chooseClockPicker(t.station, ComboID, 5);
    t.clock.time = {2007, 9, 1, 0, 0, 7};
    // The chosen minute 10 holds while the rest moves to 1 September, whose 30 days make Day30
    // visible with selection 0.
    onWatchdog(t.station);
    EXPECT_EQ(t.state.clockFields, (Fields{"01", "09", "07", "00", "10", "07"}));
    EXPECT_EQ(visible(), Day30);
    EXPECT_EQ(selection(Day30), 0);
    EXPECT_EQ(selection(ComboMinute), 10);
    sendSetClock(t.station);
    drain();
    // The chosen unit and minute go into the set frame alongside the followed date and time.
    EXPECT_EQ(t.port.written, std::string("\x01" "05\x02<SETTIME010907001007\x03"));
}

TEST_F(ClockTest, AChosenDayKeepsItsDayPickerAndAUnitsClockStaysPut) {
    open({2007, 8, 22, 16, 50, 5});
    // Choosing day 31 keeps Day31 visible even after the month becomes September, so the day field
    // reads "31".
    chooseClockPicker(t.station, Day31, 30);
    t.clock.time = {2007, 9, 1, 0, 0, 7};
    onWatchdog(t.station);
    EXPECT_EQ(visible(), Day31);
    EXPECT_EQ(t.state.clockFields, (Fields{"31", "09", "07", "00", "00", "07"}));

    reply("\x25\x12\x06\x09\x15\x30");
    t.clock.time = {2007, 9, 1, 0, 0, 9};
    // Once a unit's reply has filled the fields, later ticks no longer move them to the wall
    // clock.
    onWatchdog(t.station);
    EXPECT_EQ(t.state.clockFields, (Fields{"25", "12", "06", "09", "15", "30"}));
}

// A clock reply while the Remote Keyboard is open opens the dialog itself, with unit "00".
TEST_F(ClockTest, AReplyDuringARemoteSessionOpensTheDialogWithUnit00) {
    t.clock.time = {2007, 8, 22, 10, 30, 0};
    openRemoteKeyboard(t.station);
    reply("\x22\x08\x07\x16\x50\x05");
    EXPECT_TRUE(t.state.clock.open);
    EXPECT_EQ(t.shell.clockShown, 1);
    EXPECT_EQ(t.state.clockFields, (Fields{"22", "08", "07", "16", "50", "05"}));
    EXPECT_EQ(t.state.clockUnitId, "00");
}

TEST_F(ClockTest, ClosingReturnsToPollingFrom00AndStopsTheBeep) {
    t.state.alarmBeep = true;
    t.state.beepTick = 2;
    t.state.unitAlarm[3] = 1;
    t.state.pollAddress = "17";
    t.state.pollCounter = 17;
    open({2007, 8, 22, 10, 30, 0});
    // Closing ends exclusive mode and the beep, keeps unit alarms, resets polling to address "00"
    // and enables the poll timer.
    closeClockDialog(t.station);
    EXPECT_FALSE(t.state.exclusiveMode);
    EXPECT_FALSE(t.state.alarmBeep);
    EXPECT_EQ(t.state.beepTick, 0);
    EXPECT_EQ(t.state.unitAlarm[3], 1);
    EXPECT_EQ(t.state.pollAddress, "00");
    EXPECT_TRUE(t.pollTimer.enabled);
    EXPECT_FALSE(t.state.clock.open);

    // The dialog closed and no Remote Keyboard session on: the same bytes go
    // to the poll receiver and the dialog stays closed.
    reply("\x22\x08\x07\x16\x50\x05");
    EXPECT_FALSE(t.state.clock.open);
    EXPECT_EQ(t.shell.clockShown, 1);
}

TEST_F(ClockTest, ClosingWhileTheRemoteKeyboardIsOpenEndsExclusiveMode) {
    openRemoteKeyboard(t.station);
    open({2007, 8, 22, 10, 30, 0});
    closeClockDialog(t.station);
    EXPECT_FALSE(t.state.exclusiveMode);
    t.port.written.clear();
    // After closing, a poll tick puts the first byte of a poll frame on the line again.
    pollTick(t.station);
    EXPECT_EQ(t.port.written, "\x01");
}

}  // namespace
}  // namespace corvanta
