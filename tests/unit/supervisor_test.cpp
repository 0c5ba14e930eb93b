/*
 * Drives a Supervisor over a TestStation by feeding unit replies as frames and moving the test
 * clock, then checks the summary rows and their states, the alarm tone, the count text, the Events
 * journal file and the entries handed to a recording system log. The shared fixture starts polling
 * on the 32-unit range and offers reply, pass and journalText. Parameterised suites run alarm
 * sequences and the windows that pause polling. Other tests cover silent units and lines, stopped
 * and lost ports, journal and unit-log write failures, flap folding and station messages
 * journalled through MessageJournal. Tests that make file faults build only outside Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>

#include "clock/clock_dialog.h"
#include "link/port_setup.h"
#include "monitor/poll.h"
#include "protocol/frames.h"
#include "remote/remote_session.h"
#include "station/dispatch.h"
#include "supervision/message_journal.h"
#include "supervision/supervisor.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::replyFrame;
using testing::TestStation;

// Keeps every entry it is handed, in order, so a test can see what reached the system log,
// including entries the journal file could not take.
class RecordingSystemLog final : public JournalSink {
public:
    std::vector<JournalEntry> entries;
    void write(const JournalEntry& entry) override { entries.push_back(entry); }
};

const std::string kOn = "\x1b[1a";
const std::string kOff = "\x1b[0a";

struct SupervisorTest : ::testing::Test {
    TestStation t;
    RecordingSystemLog systemLog;
    // Members are built in declaration order, so the station and the recording log already exist
    // when the supervisor takes them.
    Supervisor supervisor{t.station, &systemLog};
    SupervisorTest() {
        t.startPolling();
        // The 32-unit range is the one the default silence of 5 s is worked out for, as
        // DefaultSilence checks.
        t.state.range64 = false;
    }
    // Wraps the text in a reply frame from the unit's two-digit address and hands it to the
    // station as if read from the line.
    void reply(int unit, const std::string& text) { t.receive(replyFrame(twoDigitText(unit), text)); }
    // Seconds of polling, the watchdog ticking once a second.
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            t.clock.monotonic += std::chrono::seconds(1);
            supervisor.tick();
        }
    }
    // The journal is one file per day under Events, named from the test clock's date.
    std::string journalText() const {
        return testing::readFile(t.station.logFolder / "Events" / "2007-08-22.txt");
    }
};

// Steps: "R07 text" a reply of unit 07, "A07" acknowledge its alarm, "AA"
// acknowledge all, "S" silence. Rows as "unit state text" with state
// U (active, not acknowledged), K (active, acknowledged), R (returned).
struct SequenceCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> rows;
    // Whether the station's alarm beep should be on once all steps have run.
    bool tone;
};

const SequenceCase kSequences[] = {
    {"AlarmOn", {"R07 " + kOn + "Fire zone 7\r\n"}, {"07 U Fire zone 7"}, true},
    {"RepeatedGroupIsOneAlarm", {"R07 " + kOn + "Fire", "R07 " + kOn, "R07 \x15"}, {"07 U "}, true},
    {"NakAfterTheAlarmKeepsItListed", {"R07 " + kOn + "Fire\r\n", "R07 \x15"}, {"07 U Fire"}, true},
    {"OffReturnsIt", {"R07 " + kOn + "Fire\r\n", "R07 " + kOff + "Reset\r\n"}, {"07 R Fire"}, false},
    {"OffThenAcknowledgedGoes", {"R07 " + kOn + "Fire\r\n", "R07 " + kOff + "Reset\r\n", "A07"}, {}, false},
    {"AcknowledgedThenOffGoes", {"R07 " + kOn + "Fire\r\n", "A07", "R07 " + kOff + "\r\n"}, {}, false},
    {"AcknowledgedStaysWhileActive", {"R07 " + kOn + "Fire\r\n", "A07"}, {"07 K Fire"}, true},
    {"NewestUnacknowledgedFirst", {"R03 " + kOn + "Gas\r\n", "R05 " + kOn + "Smoke\r\n"}, {"05 U Smoke", "03 U Gas"}, true},
    {"AcknowledgedAfterTheUnacknowledged",
     {"R03 " + kOn + "Gas\r\n", "A03", "R05 " + kOn + "Smoke\r\n"}, {"05 U Smoke", "03 K Gas"}, true},
    {"SilenceThenANewAlarmSoundsAgain", {"R03 " + kOn + "Gas\r\n", "S", "R05 " + kOn + "Smoke\r\n"},
     {"05 U Smoke", "03 U Gas"}, true},
    {"SilenceStopsTheToneOnly", {"R03 " + kOn + "Gas\r\n", "S"}, {"03 U Gas"}, false},
    {"AcknowledgeAllSilences", {"R03 " + kOn + "Gas\r\n", "R05 " + kOn + "Smoke\r\n", "AA"},
     {"05 K Smoke", "03 K Gas"}, false},
    {"AlarmAgainAfterItReturned", {"R07 " + kOn + "A\r\n", "R07 " + kOff + "\r\n", "R07 " + kOn + "B\r\n"},
     {"07 U B"}, true},
};

class AlarmSequence : public SupervisorTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(AlarmSequence, RowsAndTone) {
    for (const std::string& step : GetParam().steps) {
        // For "R07 Fire", substr(1, 2) is the unit "07" and substr(4) skips "R07 " to leave the
        // reply text.
        if (step[0] == 'R') {
            reply(std::stoi(step.substr(1, 2)), step.substr(4));
        } else if (step == "AA") {
            supervisor.acknowledgeAll();
        } else if (step[0] == 'A') {
            supervisor.acknowledge(RowKind::Alarm, std::stoi(step.substr(1, 2)));
        } else if (step == "S") {
            supervisor.silence();
        }
    }
    std::vector<std::string> rows;
    for (const SummaryRow& row : supervisor.rows()) {
        EXPECT_EQ(row.kind, RowKind::Alarm);
        // Any state other than the two active ones prints as R.
        const char state = row.state == RowState::ActiveUnacknowledged ? 'U'
                           : row.state == RowState::ActiveAcknowledged ? 'K' : 'R';
        rows.push_back(twoDigitText(row.unit) + " " + state + " " + row.text);
    }
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(t.state.alarmBeep, GetParam().tone);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AlarmSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// Acknowledging and silencing change only the supervisor's rows and tone: the indicators, the
// unit's alarm flag and the bytes written to the port stay as they were.
TEST_F(SupervisorTest, NeitherAcknowledgeNorSilenceTouchesIndicatorsAlarmsOrTheLine) {
    reply(7, kOn + "Fire\r\n");
    const auto indicators = t.shell.indicators;
    const std::string written = t.port.written;
    supervisor.acknowledgeAll();
    supervisor.silence();
    EXPECT_EQ(t.shell.indicators, indicators);
    EXPECT_EQ(t.state.unitAlarm[7], 1);
    EXPECT_EQ(t.port.written, written);
}

// A returned row is still to acknowledge and an acknowledged one still
// active: each figure says which rows it counts, so neither contradicts.
TEST_F(SupervisorTest, CountText) {
    // With no rows the text says so instead of giving zero counts.
    EXPECT_EQ(supervisor.countText(), "No alarms");
    reply(3, kOn + "Gas\r\n");
    reply(5, kOn + "Smoke\r\n");
    reply(6, kOn + "Heat\r\n");
    reply(6, kOff + "\r\n");
    // Units 3 and 5 are active and 6 has returned: 2 active, and all 3 still to acknowledge.
    EXPECT_EQ(supervisor.countText(), "2 active, 3 to acknowledge");
    supervisor.acknowledge(RowKind::Alarm, 3);
    supervisor.acknowledge(RowKind::Alarm, 5);
    EXPECT_EQ(supervisor.countText(), "2 active, 1 to acknowledge");
    // A row that has returned and is acknowledged leaves the list, so only 3 and 5 remain, both
    // active and acknowledged.
    supervisor.acknowledge(RowKind::Alarm, 6);
    EXPECT_EQ(supervisor.countText(), "2 active");
    reply(3, kOff + "\r\n");
    reply(5, kOff + "\r\n");
    reply(7, kOn + "Door\r\n");
    reply(7, kOff + "\r\n");
    // 3 and 5 were acknowledged and now returned, so they go; 7 came and returned unacknowledged,
    // leaving one row to acknowledge and none active.
    EXPECT_EQ(supervisor.countText(), "1 to acknowledge");
}

// The default is rounded up to whole seconds, 4.7 s giving 5 and 9.4 s giving 10, while a set
// value is kept as given.
TEST_F(SupervisorTest, DefaultSilenceIsThreeFullPollCyclesOfTheRange) {
    EXPECT_EQ(supervisor.silentAfterSeconds(), 5);  // 32 units: 4.7 s
    t.state.range64 = true;
    EXPECT_EQ(supervisor.silentAfterSeconds(), 10);  // 64 units: 9.4 s
    supervisor.setSilentAfterSeconds(30);
    EXPECT_EQ(supervisor.silentAfterSeconds(), 30);
}

// The reader refuses a silence shorter than a cycle of the file's range; a
// windowed station's operator may choose the wider range since.
TEST_F(SupervisorTest, ASilenceShorterThanACycleOfTheRangeInUseCountsAsTheLeastItTakes) {
    // 3 s covers one 32-unit cycle, so it is kept; on the 64-unit range it falls short of 3.1 s
    // and reads as 4, while 5 is long enough and stays.
    supervisor.setSilentAfterSeconds(3);
    EXPECT_EQ(supervisor.silentAfterSeconds(), 3);
    t.state.range64 = true;
    EXPECT_EQ(supervisor.silentAfterSeconds(), 4);  // 64 units: 3.1 s a cycle
    supervisor.setSilentAfterSeconds(5);
    EXPECT_EQ(supervisor.silentAfterSeconds(), 5);
}

TEST_F(SupervisorTest, AUnitThatStopsAnsweringIsListedUntilItAnswersAgain) {
    supervisor.tick();
    reply(4, "\x15");
    // Unit 9 goes on answering each second so the line itself never counts as silent.
    reply(9, "\x15");
    // The wall clock moves to 10:30:12 so the journal stamp differs from the row's time, the last
    // answer at 10:30:00.
    t.clock.time.second = 12;
    for (int second = 0; second < 4; ++second) {
        pass(1);
        reply(9, "\x15");
    }
    // Four seconds are short of the five-second silence, so nothing is listed yet; the fifth
    // second lists unit 04.
    EXPECT_TRUE(supervisor.rows().empty());
    pass(1);
    reply(9, "\x15");
    const auto rows = supervisor.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, RowKind::NoAnswer);
    EXPECT_EQ(rows[0].unit, 4);
    // The row's time is the last answer; its text does not say it again.
    EXPECT_EQ(stampText(rows[0].time), "2007-08-22 10:30:00");
    EXPECT_EQ(rows[0].text, "No answer for 5 s");
    EXPECT_NE(journalText().find("2007-08-22 10:30:12 NO-ANSWER unit 04: last answer 2007-08-22 10:30:00\r\n"),
              std::string::npos) << journalText();
    // A unit that never answered is never listed.
    EXPECT_FALSE(supervisor.lastAnswer(20, t.clock.time));

    // An answer returns the row rather than removing it; only acknowledging it clears it.
    reply(4, "\x15");
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].state, RowState::ReturnedUnacknowledged);
    supervisor.acknowledge(RowKind::NoAnswer, 4);
    EXPECT_TRUE(supervisor.rows().empty());
}

TEST_F(SupervisorTest, TimeOutOfPollingDoesNotCount) {
    supervisor.tick();
    reply(4, "\x15");
    // While the line is held by a Remote Keyboard session no polls go out, so those 60 s do not
    // count toward any unit's silence.
    t.state.exclusiveMode = true;  // a Remote Keyboard session
    pass(60);
    t.state.exclusiveMode = false;
    pass(2);
    EXPECT_TRUE(supervisor.rows().empty());
    // With the port closed, polling stopped is the only row: no unit or line counts as silent over
    // those 60 s.
    t.port.setOpen(false);
    pass(60);
    // Polling stopped, and no unit counts as silent for it.
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].kind, RowKind::PollingStopped);
}

TEST_F(SupervisorTest, AStallBetweenTwoTicksCountsAsTwoTicksAtMost) {
    // The station's own thread held up (a full disk, a swapping machine):
    // no poll went out meanwhile, so no unit had the chance to answer.
    supervisor.tick();
    reply(4, "\x15");
    t.clock.monotonic += std::chrono::seconds(30);
    // The 30 s gap counts as two ticks at most, short of the five-second silence, so nothing is
    // listed yet.
    supervisor.tick();
    EXPECT_TRUE(supervisor.rows().empty());
    // Two ticks plus five pass unit 04's silence, and with no unit answering the line is silent
    // too.
    pass(5);
    EXPECT_EQ(supervisor.rows().size(), 2u);  // unit 04 and the line
}

TEST_F(SupervisorTest, ASilentLineAndALostLineAreRowsOfTheirOwn) {
    supervisor.tick();
    // No unit ever answered, so only the line is listed, not any unit.
    pass(5);
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].kind, RowKind::LineSilent);
    reply(1, "\x15");
    EXPECT_EQ(supervisor.rows()[0].state, RowState::ReturnedUnacknowledged);
    // acknowledgeAll clears returned rows, so the list is empty before the port is lost.
    supervisor.acknowledgeAll();
    EXPECT_TRUE(supervisor.rows().empty());

    t.state.portLost = true;
    t.state.portLabel = "Com 1 : ";
    pass(1);
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].kind, RowKind::LineLost);
    t.state.portLost = false;
    // The lost line stays listed after the port comes back, as returned and still to acknowledge.
    pass(1);
    EXPECT_EQ(supervisor.rows()[0].state, RowState::ReturnedUnacknowledged);
}

TEST_F(SupervisorTest, JournalHasOneLineAnEventInTheEventsFolderAndTheSystemLog) {
    reply(7, kOn + "Fire zone 7\r\n");
    supervisor.acknowledge(RowKind::Alarm, 7);
    supervisor.silence();
    reply(7, kOff + "\r\n");
    // One line for each event, in order; the acknowledgement repeats the alarm's text, and the
    // silence is a line-wide entry.
    EXPECT_EQ(journalText(),
              "2007-08-22 10:30:00 ALARM-ON unit 07\r\n"
              "2007-08-22 10:30:00 ALARM-LINE unit 07: Fire zone 7\r\n"
              "2007-08-22 10:30:00 ACKNOWLEDGED unit 07: Fire zone 7\r\n"
              "2007-08-22 10:30:00 SILENCED line\r\n"
              "2007-08-22 10:30:00 ALARM-OFF unit 07\r\n");
    ASSERT_EQ(systemLog.entries.size(), 5u);
    EXPECT_EQ(systemLog.entries[0].event, "ALARM-ON");
    EXPECT_EQ(systemLog.entries[0].unit, 7);
    // Nothing new among the unit logs: the day folder holds the unit's file
    // alone, beside its lines' times.
    std::vector<std::string> dayFiles;
    // The unit log folder is named month-day-year and holds only unit 07's files, so the journal
    // lives apart from it.
    for (const auto& entry : std::filesystem::directory_iterator(t.station.logFolder / "08-22-2007"))
        dayFiles.push_back(entry.path().filename().string());
    std::sort(dayFiles.begin(), dayFiles.end());
    EXPECT_EQ(dayFiles, (std::vector<std::string>{"Address07.times", "Address07.txt"}));
}

// A journal entry that cannot be written waits, in order, until the file
// takes lines again; none is dropped quietly and none is written in part.
#ifndef _WIN32  // the faults are made with /dev/full, a file size limit and seteuid
TEST_F(SupervisorTest, JournalEntriesWaitForTheirFileAndComeInOrderWhenItIsWritableAgain) {
    const auto events = t.station.logFolder / "Events";
    std::filesystem::create_directories(events);
    // /dev/full takes opens but fails every write, so the journal file exists yet takes no lines.
    std::filesystem::create_symlink("/dev/full", events / "2007-08-22.txt");
    reply(7, kOn + "Fire zone 7\r\n");
    supervisor.acknowledge(RowKind::Alarm, 7);
    // ALARM-ON, ALARM-LINE and ACKNOWLEDGED reach the system log although the journal file refuses
    // them.
    EXPECT_EQ(systemLog.entries.size(), 3u);  // the system log has them meanwhile

    std::filesystem::remove(events / "2007-08-22.txt");
    // The tick lets the waiting entries into the freed file before ALARM-OFF is journalled, so all
    // four come out in event order.
    pass(1);
    reply(7, kOff + "\r\n");
    EXPECT_EQ(journalText(),
              "2007-08-22 10:30:00 ALARM-ON unit 07\r\n"
              "2007-08-22 10:30:00 ALARM-LINE unit 07: Fire zone 7\r\n"
              "2007-08-22 10:30:00 ACKNOWLEDGED unit 07: Fire zone 7\r\n"
              "2007-08-22 10:30:00 ALARM-OFF unit 07\r\n");
}

TEST_F(SupervisorTest, TheJournalTellsWhenTheUnitLogsCannotBeWrittenAndWhenTheyCanAgain) {
    const auto file = t.station.logFolder / "08-22-2007" / "Address05.txt";
    std::filesystem::create_symlink("/dev/full", file);
    reply(5, "Door open\r\n");
    reply(5, "Door closed\r\n");
    std::filesystem::remove(file);
    // The watchdog tick writes both waiting lines into the freed unit log and journals that it is
    // writable again.
    watchdogTick(t.station);
    const std::string journal = journalText();
    EXPECT_NE(journal.find(" LOG-NOT-WRITABLE line: "), std::string::npos) << journal;
    EXPECT_NE(journal.find(" LOG-WRITABLE line"), std::string::npos) << journal;
    // Two failed replies give one LOG-NOT-WRITABLE line, not one each, plus the LOG-WRITABLE line.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2);
    EXPECT_EQ(testing::readFile(file), "Door open\r\nDoor closed\r\n");
}

#endif

TEST_F(SupervisorTest, AFlappingUnitKeepsTheSummaryAndTheJournalBounded) {
    supervisor.setSilentAfterSeconds(1000);
    // 1000 on and off pairs are 2000 events, 1 ms apart, so all fall within one minute.
    for (int i = 0; i < 1000; ++i) {
        reply(7, kOn + "\r\n");
        reply(7, kOff + "\r\n");
        t.clock.monotonic += std::chrono::milliseconds(1);
    }
    // However often the unit flaps, it keeps a single row.
    EXPECT_EQ(supervisor.rows().size(), 1u);
    // Once the minute is over, the FOLDED line is written, counting the 1980 events not written
    // one by one.
    pass(61);
    const std::string journal = journalText();
    const auto lines = std::count(journal.begin(), journal.end(), '\n');
    EXPECT_EQ(lines, kJournalLinesPerMinute + 1);
    EXPECT_NE(journal.find("FOLDED unit 07: 1980 more events"), std::string::npos) << journal;
}

TEST_F(SupervisorTest, APortClosedByTheOperatorIsARowUntilPollingGoesOn) {
    const auto stopped = [this] {
        std::vector<std::string> found;
        for (const SummaryRow& row : supervisor.rows()) {
            if (row.kind != RowKind::PollingStopped) continue;
            found.push_back(row.state == RowState::ActiveUnacknowledged ? "U"
                            : row.state == RowState::ActiveAcknowledged ? "K" : "R");
        }
        return found;
    };
    using Rows = std::vector<std::string>;
    // At the start the settings dialog closes the port before any was open.
    t.port.setOpen(false);
    // Closing before any port was open is not a stop, so no row appears.
    closePort(t.station);
    EXPECT_EQ(stopped(), Rows{});
    t.port.device = "/dev/ttyUSB0";
    openPort(t.station, 1, "19200");
    EXPECT_EQ(stopped(), Rows{});

    // The stop and restart are stamped 10:31:00, which picks their pair out of the journal.
    t.clock.time.minute = 31;
    closePort(t.station);  // Control > Setting Baudrate
    EXPECT_EQ(stopped(), Rows{"U"});
    EXPECT_EQ(supervisor.countText(), "1 active, 1 to acknowledge");
    pass(60);
    // With nothing polled while the port was closed, no unit counts as silent.
    EXPECT_EQ(supervisor.rows().size(), 1u);  // nothing polled, so no unit counts as silent
    openPort(t.station, 1, "19200");
    EXPECT_EQ(stopped(), Rows{"R"});
    // Unit -1 addresses the line-wide row.
    supervisor.acknowledge(RowKind::PollingStopped, -1);
    EXPECT_EQ(stopped(), Rows{});

    closePort(t.station);
    supervisor.acknowledge(RowKind::PollingStopped, -1);
    pass(1);
    // An acknowledged stop stays listed as K while the port is closed and goes once polling
    // restarts.
    EXPECT_EQ(stopped(), Rows{"K"});
    t.port.device = "/dev/ttyS1";
    openPort(t.station, 2, "19200");
    EXPECT_EQ(stopped(), Rows{});
    const std::string journal = journalText();
    EXPECT_NE(journal.find("2007-08-22 10:31:00 POLLING-STOPPED line: Com 1 (/dev/ttyUSB0) closed by the operator\r\n"
                           "2007-08-22 10:31:00 POLLING-RESTARTED line: Com 1 (/dev/ttyUSB0)\r\n"),
              std::string::npos) << journal;
    EXPECT_NE(journal.find(" POLLING-RESTARTED line: Com 2 (/dev/ttyS1)\r\n"), std::string::npos) << journal;
}

TEST_F(SupervisorTest, TheLostLineNamesItsDevice) {
    t.port.setOpen(false);
    t.port.device = "/dev/ttyUSB0";
    openPort(t.station, 1, "19200");
    onPortLost(t.station);
    pass(1);
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].kind, RowKind::LineLost);
    // The row text, the journal line and the system log entry all name the Com number and device
    // given to openPort.
    EXPECT_EQ(supervisor.rows()[0].text, "The port is lost: Com 1 (/dev/ttyUSB0)");
    EXPECT_NE(journalText().find(" LINE-LOST line: Com 1 (/dev/ttyUSB0)\r\n"), std::string::npos) << journalText();
    EXPECT_EQ(systemLog.entries.back().text, "Com 1 (/dev/ttyUSB0)");
}

// A window holding the line: opened, its unit chosen, given back.
struct PauseCase {
    const char* name;
    // Function pointers let one test body run for each window that holds the line; window is the
    // title expected in the status bar and journal.
    void (*open)(Station&);
    void (*choose)(Station&, int unit);
    void (*end)(Station&);
    const char* window;
};

const PauseCase kPauses[] = {
    {"RemoteKeyboardClosed", openRemoteKeyboard, selectRemoteAddress, closeRemoteKeyboard, "Remote Keyboard"},
    {"RemoteKeyboardEndedByReset", openRemoteKeyboard, selectRemoteAddress, endRemoteSession, "Remote Keyboard"},
    {"ClockDialog", openClockDialog, [](Station& s, int unit) { selectClockPicker(s, ComboID, unit); },
     closeClockDialog, "Time / Date Set up"},
};

class PollingPause : public SupervisorTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PollingPause, TheStatusBarSaysWhoHoldsTheLineAndTheJournalWhenAndHowLong) {
    const std::string window = GetParam().window;
    GetParam().open(t.station);
    ASSERT_FALSE(t.shell.pauses.empty());
    EXPECT_EQ(t.shell.pauses.back(), "Polling paused: " + window + ", unit 00");
    GetParam().choose(t.station, 5);
    EXPECT_EQ(t.shell.pauses.back(), "Polling paused: " + window + ", unit 05");
    t.clock.time.minute = 32;
    t.clock.time.second = 15;
    GetParam().end(t.station);
    // Each status text is kept: the pause names unit 00, then the chosen unit, and an empty text
    // clears it when the window ends.
    EXPECT_EQ(t.shell.pauses, (std::vector<std::string>{"Polling paused: " + window + ", unit 00",
                                                        "Polling paused: " + window + ", unit 05", ""}));
    // The resume line names the unit chosen last and when the pause began, which gives its length.
    EXPECT_EQ(journalText(), "2007-08-22 10:30:00 POLLING-PAUSED line: " + window + ", unit 00\r\n"
                             "2007-08-22 10:32:15 POLLING-RESUMED line: " + window +
                                 ", unit 05, paused since 2007-08-22 10:30:00\r\n");
    // A pause is the operator's own doing, not an alarm.
    EXPECT_TRUE(supervisor.rows().empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, PollingPause, ::testing::ValuesIn(kPauses),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32  // the faults are made with /dev/full, a file size limit and seteuid
// Root passes every permission check; the refused folder needs a user that
// does not.
class AsUnprivilegedUser {
public:
    // Only a process running as root drops to user 65534; dropped_ records whether it did, so the
    // destructor gives root back only then.
    AsUnprivilegedUser() : dropped_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~AsUnprivilegedUser() {
        if (dropped_) (void)::seteuid(0);
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    bool dropped_;
};

TEST_F(SupervisorTest, ALogFolderThatCannotBeMadeIsARowWithTheRealReasonAndWhatToDo) {
    namespace fs = std::filesystem;
    const fs::path locked = t.temp.path() / "locked";
    fs::create_directory(locked);
    // The temp folder stays readable and searchable by others so the unprivileged user can reach
    // locked, which has no write bit at all.
    fs::permissions(t.temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    t.station.logFolder = locked / "Logfiles";
    {
        AsUnprivilegedUser user;
        // The reply tries to make the day folder as the unprivileged user, and that fails inside
        // locked.
        reply(5, "Door open\r\n");
    }
    const std::string reason = (locked / "Logfiles" / "08-22-2007").string() + ": Permission denied";
    ASSERT_EQ(supervisor.rows().size(), 1u);
    const SummaryRow row = supervisor.rows()[0];
    EXPECT_EQ(row.kind, RowKind::LogNotWritable);
    EXPECT_EQ(row.state, RowState::ActiveUnacknowledged);
    // The row gives the system's reason, then the folder to make writable or the setting to
    // change.
    EXPECT_EQ(row.text, reason + ". Make " + (locked / "Logfiles").string() +
                            " writable (free space, rights for this user), or set Logs/Folder in the settings"
                            " to a folder that is.");
    ASSERT_FALSE(t.shell.logProblems.empty());
    // The status bar adds how many lines wait to be written.
    EXPECT_EQ(t.shell.logProblems.back(), "Log cannot be written to " + reason + " (1 line waiting)");
    // The journal beside the refused logs cannot be written either; the system log has it.
    EXPECT_EQ(systemLog.entries.back().event, "LOG-NOT-WRITABLE");
    EXPECT_EQ(systemLog.entries.back().text, row.text);

    // With write access added, the next watchdog tick makes the folder, writes the waiting line
    // and returns the row.
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    watchdogTick(t.station);
    ASSERT_EQ(supervisor.rows().size(), 1u);
    EXPECT_EQ(supervisor.rows()[0].state, RowState::ReturnedUnacknowledged);
    EXPECT_EQ(testing::readFile(locked / "Logfiles" / "08-22-2007" / "Address05.txt"), "Door open\r\n");
}

#endif

TEST_F(SupervisorTest, AStationWithoutWindowsJournalsEachMessageOnceWhileItStaysTheSame) {
    bool framed = false;
    RecordingSystemLog beforeFrame;
    // The predicate tells the journal whether the run is framed yet; until it is, messages go only
    // to beforeFrame.
    MessageJournal messages(t.station, supervisor, [&framed] { return framed; }, &beforeFrame);
    // messages is a local while the station lives in the fixture, so it is unsubscribed at the end
    // before it goes out of scope.
    t.station.events.subscribe(messages, EventStage::Outcome);
    const std::string missing = "Com 2 (/nonexistent/tty) does not exist";
    const auto count = [this](const std::string& text) {
        const std::string journal = journalText();
        int found = 0;
        for (auto at = journal.find(text); at != std::string::npos; at = journal.find(text, at + 1)) ++found;
        return found;
    };
    // The port is tried again and again before the run is framed: the
    // journal may be another station's, the system log hears it once.
    for (int i = 0; i < 3; ++i) {
        t.state.portOpenFailed = true;
        showStationMessage(t.station, kAppTitle, missing);
        showSessionChanged(t.station);
    }
    // Three tries give one system log entry, line-wide with unit -1, and nothing in the journal.
    ASSERT_EQ(beforeFrame.entries.size(), 1u);
    EXPECT_EQ(beforeFrame.entries[0].event, "STATION-MESSAGE");
    EXPECT_EQ(beforeFrame.entries[0].unit, -1);
    EXPECT_EQ(beforeFrame.entries[0].text, missing);
    EXPECT_EQ(count("STATION-MESSAGE"), 0);

    // It opened and the run is framed: the same words again are news, once.
    t.state.portOpenFailed = false;
    showSessionChanged(t.station);
    framed = true;
    showStationMessage(t.station, kAppTitle, missing);
    showStationMessage(t.station, kAppTitle, missing);
    showStationMessage(t.station, kAppTitle, "Unit 05 does not answer");
    // After framing the repeated message is journalled once and a different one once, and
    // beforeFrame hears nothing more.
    EXPECT_EQ(count("STATION-MESSAGE line: " + missing + "\r\n"), 1) << journalText();
    EXPECT_EQ(count("STATION-MESSAGE line: Unit 05 does not answer\r\n"), 1) << journalText();
    EXPECT_EQ(beforeFrame.entries.size(), 1u);
    t.station.events.unsubscribe(messages);
}

}  // namespace
}  // namespace corvanta
