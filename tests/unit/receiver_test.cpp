/*
 * Tests the reply receiver, which parses framed unit replies (SOH, a two-digit address, STX, text,
 * ETX) and releases completed lines to day logs, unit windows, indicators and alarm state. A table
 * of edge cases is replayed whole, byte by byte, split at every position with a poll sent between
 * the halves, and in random chunks. Every way of feeding must end in the same indicators, log
 * files, pending text, alarm flags and beep state. Further tests cover releasing all complete
 * lines when a reply ends, closed windows, cut replies dropped when the next poll finds the line
 * quiet, takeUnfinishedGroup, and receiveReplyByte on a bare ReplyReceiver record.
 */
#include <gtest/gtest.h>

#include <random>

#include "station/dispatch.h"
#include "monitor/line_release.h"
#include "monitor/poll.h"
#include "monitor/receiver.h"
#include "monitor/unit_log.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using namespace std::string_literals;
using testing::readFile;
using testing::RecordingShell;
using testing::RecordingUnitWindow;
using testing::replyFrame;
using testing::TestStation;

using Indicator = RecordingShell::Indicator;
// Short aliases keep the table's indicator lists readable. Across the cases yellow follows a NAK,
// green follows text, and blue marks a unit in alarm.
constexpr auto Y = IndicatorColour::Yellow;
constexpr auto G = IndicatorColour::Green;
constexpr auto B = IndicatorColour::Blue;

// Builds a complete reply frame for an address and text. The trailer that replyFrame adds is cut
// off by the receiver, so it never reaches the logs.
std::string R(std::string_view address, std::string_view text) { return replyFrame(address, text); }

// One row of the edge-case table: the byte stream and the full expected state after it. Rows are
// filled positionally, so any row that sets alarmedBefore must also spell out beepTick.
struct ReceiverCase {
    const char* name;
    std::string stream;
    // Indicator changes in the order the shell received them, each a unit and a colour.
    std::vector<Indicator> indicators;
    // Unit log files of the day that must exist, with their whole content; no others may.
    std::vector<std::pair<std::string, std::string>> logs;
    // Units whose text is still pending afterwards; every other unit has none.
    std::vector<std::pair<int, std::string>> pending;
    std::vector<int> alarmed;  // units with unitAlarm 1 afterwards
    // Expected alarmBeep after the stream. A single alarm-off clears it even while another unit is
    // still alarmed.
    bool alarmBeep = false;
    int beepTick = 2;  // every case starts with beepTick 2
    std::vector<int> alarmedBefore = {};  // unitAlarm 1 and alarmBeep on before the stream
};

// Built once on first use and shared by every feeding mode. Rows whose beepTick is 0 are those in
// which an alarm-on group was acted on, which resets the count from its starting 2.
const std::vector<ReceiverCase>& receiverCases() {
    static const std::vector<ReceiverCase> cases = {
        {"NAK with nothing pending: yellow, nothing logged",
         R("05", "\x15"), {{5, Y}}, {}, {}, {}, false},
        {"NAK while in alarm: the alarm stays, and so does its blue",
         R("05", "\x15"), {{5, B}}, {}, {}, {5}, true, 2, {5}},
        {"NAK discards the text behind it",
         R("05", "\x15" "abc\r\n"), {{5, Y}}, {}, {}, {}, false},
        {"two lines in one reply: both released",
         R("05", "abc\r\ndef\r\n"), {{5, G}}, {{"05", "abc\r\ndef\r\n"}}, {}, {}, false},
        {"lines before an unfinished group go; the group waits for its rest",
         R("05", "abc\r\ndef\r\n\x1b[") + R("05", "1aX\r\n"), {{5, G}, {5, G}, {5, B}},
         {{"05", "abc\r\ndef\r\nX\r\n"}}, {}, {5}, true, 0},
        {"alarm on with a line",
         R("05", "\x1b[1a" "Fire\r\n"), {{5, G}, {5, B}}, {{"05", "Fire\r\n"}}, {}, {5}, true, 0},
        {"alarm group split over two replies",
         R("05", "\x1b[1") + R("05", "aX\r\n"), {{5, G}, {5, G}, {5, B}},
         {{"05", "X\r\n"}}, {}, {5}, true, 0},
        {"alarm group without line end is acted on at every reply until a line end",
         R("05", "\x1b[1a") + R("05", "\x15") + R("05", "z\r\n"), {{5, G}, {5, B}, {5, B}, {5, B}},
         {{"05", "z\r\n"}}, {}, {5}, true, 0},
        {"alarm on and off without a line end: the first group keeps acting",
         R("05", "\x1b[1a") + R("05", "\x1b[0a"), {{5, G}, {5, B}, {5, B}},
         {}, {{5, "\x1b[1a\x1b[0a"}}, {5}, true, 0},
        {"other escape group removed without effect",
         R("05", "ab\x1b[2Jcd\r\n"), {{5, G}}, {{"05", "abcd\r\n"}}, {}, {}, false},
        {"only the first group of a pass is acted on; the second goes with the line",
         R("05", "\x1b[1a\x1b[0aQ\r\n"), {{5, G}, {5, B}}, {{"05", "\x1b[0aQ\r\n"}}, {}, {5}, true, 0},
        {"alarm off from one unit stops the beep while another stays blue",
         R("03", "\x1b[1a\r\n") + R("07", "\x1b[1a\r\n") + R("07", "\x1b[0a\r\n"),
         {{3, G}, {3, B}, {7, G}, {7, B}, {7, G}},
         {{"03", "\r\n"}, {"07", "\r\n\r\n"}}, {}, {3}, false, 0},
        {"green is skipped while in alarm",
         R("05", "late\r\n"), {}, {{"05", "late\r\n"}}, {}, {5}, true, 2, {5}},
        {"a lone LF is dropped and nothing is released",
         R("05", "abc\n"), {{5, G}}, {}, {{5, "abc"}}, {}, false},
        {"CR then b: b is taken as the LF of the pair, the real LF is dropped by the next pass",
         R("05", "a\rb\n"), {{5, G}}, {{"05", "a\r\n"}}, {}, {}, false},
        {"a CR with no LF anywhere ends the line alone",
         R("05", "abc\rdef"), {{5, G}}, {{"05", "abc\r\n"}}, {{5, "def"}}, {}, false},
        {"a CR followed by a character that is not LF, with an LF later",
         R("05", "ab\rXcd\n"), {{5, G}}, {{"05", "ab\r\n"}}, {{5, "cd"}}, {}, false},
        {"an LF before the CR stays in the line",
         R("05", "a\nb\r\n"), {{5, G}}, {{"05", "a\nb\r\n"}}, {}, {}, false},
        {"a line spread over several replies",
         R("05", "Tank ") + R("05", "low") + R("05", "\r\n"), {{5, G}, {5, G}, {5, G}},
         {{"05", "Tank low\r\n"}}, {}, {}, false},
        {"CR alone: an empty line",
         R("05", "\r\n"), {{5, G}}, {{"05", "\r\n"}}, {}, {}, false},
        {"SOH and STX inside the text are text",
         R("05", "a\x01" "06\x02" "b\r\n"), {{5, G}}, {{"05", "a\x01" "06\x02" "b\r\n"}}, {}, {},
         false},
        {"control characters and bytes 80-FF are kept as received",
         R("05", "\x00\x7f\x80\xff\t\x15\r\n"s), {{5, G}},
         {{"05", "\x00\x7f\x80\xff\t\x15\r\n"s}}, {}, {}, false},
        {"third character after SOH not STX: dropped up to the next SOH",
         "\x01" "05Yabc\r\nx\x03"s + R("06", "\x15"), {{6, Y}}, {}, {}, {}, false},
        {"SOH then STX too early: dropped",
         "\x01" "5\x02" "abc\r\nx\x03"s, {}, {}, {}, {}, false},
        {"address 99: nothing changes anywhere",
         R("99", "text\r\n"), {}, {}, {}, {}, false},
        {"address 64: nothing changes anywhere",
         R("64", "text\r\n"), {}, {}, {}, {}, false},
        {"address of non-digits is never credited to the previous unit",
         R("05", "\x15") + R("0a", "abc\r\n") + R(" 5", "abc\r\n") + R("\xb0\xb5", "abc\r\n"),
         {{5, Y}}, {}, {}, {}, false},
        {"empty frame without trailer: green",
         "\x01" "05\x02\x03"s, {{5, G}}, {}, {}, {}, false},
        {"empty frame in alarm: no colour at all",
         "\x01" "05\x02\x03"s, {}, {}, {}, {5}, true, 2, {5}},
        {"only a trailer: green, nothing added",
         R("05", ""), {{5, G}}, {}, {}, {}, false},
        {"unit above 31 is handled as any unit",
         R("40", "q\r\n") + R("63", "r\r\n"), {{40, G}, {63, G}},
         {{"40", "q\r\n"}, {"63", "r\r\n"}}, {}, {}, false},
        {"unfinished frame waits for its ETX",
         "\x01" "05\x02" "abc\r\n"s, {}, {}, {}, {}, false},
        {"noise before the SOH is ignored",
         "zz\x03\x02\x15"s + R("05", "ok\r\n"), {{5, G}}, {{"05", "ok\r\n"}}, {}, {}, false},
    };
    return cases;
}

// How the bytes reach the receiver. Between chunks the next poll goes out,
// as it does on the line while a reply is still arriving.
enum class Feed { Whole, ByteByByte, TwoChunks, RandomChunks };

// A fresh station with polling started and a recording window open for unit 5. check compares that
// window with the lines of unit 05's log.
struct ReceiverRun {
    TestStation t;
    RecordingUnitWindow window05;
    ReceiverRun() {
        t.startPolling();
        t.openUnitWindow(5, window05);
    }
    // Feeds the fake port, then raises receive events until every fed byte has been consumed.
    void deliver(std::string_view chunk) {
        t.port.feed(chunk);
        while (t.port.waiting() > 0) onCommEvent(t.station, CommReceive);
    }
    // Sends one full poll frame between chunks, drained the same way as PollTest::pollOnce.
    void pollBetweenChunks() {
        pollTick(t.station);
        while (!t.state.transmitter.txQueue.empty()) onCommEvent(t.station, CommSendComplete);
        onCommEvent(t.station, CommSendComplete);
    }
};

// Splits a log into its CR LF-ended lines without the CR LF, dropping any text after the last one.
// For example, "a\r\nb" gives {"a"}.
std::vector<std::string> linesOf(const std::string& log) {
    std::vector<std::string> lines;
    // end is assigned inside the loop condition before any use, and each next search starts two
    // characters past it.
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    return lines;
}

// Compares every observable effect with the case. A unit without a pending entry must hold an
// empty string, and a unit not listed in alarmed must have unitAlarm 0.
void check(const ReceiverCase& c, ReceiverRun& run, const std::string& how) {
    SCOPED_TRACE(std::string(c.name) + " / " + how);
    auto& t = run.t;
    const auto& s = t.state;
    EXPECT_EQ(t.shell.indicators, c.indicators);
    // The day folder name is fixed because the test clock is.
    const auto day = t.station.logFolder / "08-22-2007";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(day))
        if (entry.path().extension() != ".times") ++files;  // the lines' times beside the logs
    EXPECT_EQ(files, c.logs.size());
    std::string log05;
    for (const auto& [address, content] : c.logs) {
        EXPECT_EQ(readFile(t.logFile("08-22-2007", address)), content) << address;
        if (address == "05") log05 = content;
    }
    // Unit 5's window must hold exactly the lines of its log. With no 05 log it must be empty.
    EXPECT_EQ(run.window05.lines, linesOf(log05));
    for (int unit = 0; unit < kUnitCount; ++unit) {
        std::string expected;
        for (const auto& [u, text] : c.pending) {
            if (u == unit) expected = text;
        }
        EXPECT_EQ(s.unitPending[unit], expected) << "unit " << unit;
        const bool alarmed = std::find(c.alarmed.begin(), c.alarmed.end(), unit) != c.alarmed.end();
        EXPECT_EQ(s.unitAlarm[unit], alarmed ? 1 : 0) << "unit " << unit;
    }
    EXPECT_EQ(s.alarmBeep, c.alarmBeep);
    EXPECT_EQ(s.beepTick, c.beepTick);
}

// Runs one case on a fresh ReceiverRun. beepTick starts at 2, and every alarmedBefore unit is set
// in alarm with the beep on before the first byte arrives.
void runCase(const ReceiverCase& c, Feed feed, std::size_t split, std::mt19937& random) {
    ReceiverRun run;
    auto& s = run.t.state;
    s.beepTick = 2;
    for (int unit : c.alarmedBefore) {
        s.unitAlarm[unit] = 1;
        s.alarmBeep = true;
    }
    std::string how;
    switch (feed) {
    case Feed::Whole:
        how = "whole";
        run.deliver(c.stream);
        break;
    case Feed::ByteByByte:
        how = "byte by byte";
        run.t.receive(c.stream);
        break;
    case Feed::TwoChunks:
        // Split is a byte position inside the stream. Positions 0 and size are left out because
        // they amount to a whole delivery.
        how = "split at " + std::to_string(split);
        run.deliver(std::string_view(c.stream).substr(0, split));
        run.pollBetweenChunks();
        run.deliver(std::string_view(c.stream).substr(split));
        break;
    case Feed::RandomChunks: {
        how = "random chunks";
        for (std::size_t at = 0; at < c.stream.size();) {
            // Chunks of 1 to 5 bytes. substr clamps at the end, so the last chunk may be shorter.
            const auto size = std::uniform_int_distribution<std::size_t>(1, 5)(random);
            run.deliver(std::string_view(c.stream).substr(at, size));
            at += size;
            // About half the chunks are followed by a poll, so polls also land inside a reply,
            // between its address and its text.
            if (random() % 2 == 0) run.pollBetweenChunks();
        }
        break;
    }
    }
    check(c, run, how);
}

// Every case runs whole, byte by byte, at every split from 1 to size - 1, and in five random
// chunkings. One seeded generator is shared across all runs, so the chunkings repeat from run to
// run.
TEST(ReplyReceiver, EdgeCasesFedWholeByteByByteAndInAnySplit) {
    std::mt19937 random(20070822);
    for (const auto& c : receiverCases()) {
        runCase(c, Feed::Whole, 0, random);
        runCase(c, Feed::ByteByByte, 0, random);
        for (std::size_t split = 1; split < c.stream.size(); ++split) {
            runCase(c, Feed::TwoChunks, split, random);
        }
        for (int round = 0; round < 5; ++round) runCase(c, Feed::RandomChunks, 0, random);
        if (::testing::Test::HasFailure()) return;  // one case's report is enough to read
    }
}

// A unit that reports several lines in one reply has every one of them logged
// when the reply ends, in order, each pass acting on the first escape group it
// finds: nothing waits for the unit's later replies.
TEST(ReplyReceiver, EveryCompleteLineGoesWhenItsReplyEnds) {
    ReceiverRun run;
    // The reply carries an alarm-on group, three lines, an alarm-off group before Clear and an
    // unfinished group. All three lines are released. Alarm-on turns the unit blue and alarm-off
    // turns it green again. The half group stays pending for a later reply.
    run.t.receive(R("05", "\x1b[1a" "Fire\r\nDoor\r\n\x1b[0a" "Clear\r\nhalf\x1b["));
    EXPECT_EQ(run.window05.lines, (std::vector<std::string>{"Fire", "Door", "Clear"}));
    EXPECT_EQ(readFile(run.t.logFile("08-22-2007", "05")), "Fire\r\nDoor\r\nClear\r\n");
    EXPECT_EQ(run.t.shell.indicators, (std::vector<Indicator>{{5, G}, {5, B}, {5, G}}));
    EXPECT_EQ(run.t.state.unitAlarm[5], 0);
    EXPECT_FALSE(run.t.state.alarmBeep);
    EXPECT_EQ(run.t.state.unitPending[5], "half\x1b[");

    // Under a flood one reply's lines all go at once, the alarm among them.
    ReceiverRun flooded;
    std::string flood;
    std::vector<std::string> lines;
    // 500 lines in one reply, the last after an alarm-on group. Every line reaches the window, the
    // alarm is set, and nothing is left pending.
    for (int i = 0; i < 500; ++i) {
        lines.push_back(i == 499 ? "alarm" : "line " + std::to_string(i));
        flood += (i == 499 ? "\x1b[1a" : "") + lines.back() + "\r\n";
    }
    flooded.t.receive(R("05", flood));
    EXPECT_EQ(flooded.window05.lines, lines);
    EXPECT_EQ(flooded.t.state.unitAlarm[5], 1);
    EXPECT_TRUE(flooded.t.state.unitPending[5].empty());
}

TEST(ReplyReceiver, ClosedUnitWindowGetsNoLinesButTheLogDoes) {
    ReceiverRun run;
    // With unitWindowOpen at 0 the window gets nothing, but the line is still logged.
    run.t.state.unitWindowOpen[5] = 0;
    run.t.receive(R("05", "quiet\r\n"));
    EXPECT_TRUE(run.window05.lines.empty());
    EXPECT_EQ(readFile(run.t.logFile("08-22-2007", "05")), "quiet\r\n");
}

TEST(ReplyReceiver, PollsDoNotDisturbAReplyInProgress) {
    ReceiverRun run;
    const auto frame = R("12", "abc\r\n");
    // The first four bytes are SOH, the two address digits and STX, which leaves the receiver in
    // Text. Three polls and a watchdog tick must change neither its state nor its unit.
    run.deliver(frame.substr(0, 4));
    const auto rxUnit = run.t.state.receiver.rxUnit;
    for (int i = 0; i < 3; ++i) run.pollBetweenChunks();
    watchdogTick(run.t.station);
    EXPECT_EQ(run.t.state.receiver.rxState, RxState::Text);
    EXPECT_EQ(run.t.state.receiver.rxUnit, rxUnit);
    run.deliver(frame.substr(4));
    EXPECT_EQ(readFile(run.t.logFile("08-22-2007", "12")), "abc\r\n");
}

// A reply that lost its ETX must not take the next unit's reply as its text.
TEST(ReplyReceiver, UnfinishedReplyIsOverWhenTheNextPollFindsTheLineQuiet) {
    using namespace std::chrono_literals;
    const std::string cutInText = "\x01" "03\x02" "Partial";
    const std::string next = R("04", "\x1b[1a" "Fire\r\n");
    struct Case {
        const char* name;
        std::string cut;
        std::chrono::milliseconds quiet;
        bool dropped;
    };
    // The boundary lies between 19 and 20 ms of quiet. At 20 ms or more, the poll after the cut
    // reply ends it, and unit 4's frame is parsed on its own, even when the cut frame was
    // discarding past its length bound. At 19 ms the cut reply is still open, so unit 4's SOH,
    // address and STX become unit 3's text.
    const Case cases[] = {
        {"cut in its text, quiet 20 ms", cutInText, 20ms, true},
        {"cut in its text, quiet a second", cutInText, 1000ms, true},
        {"cut in its address", "\x01" "0", 25ms, true},
        {"cut after its STX", "\x01" "03\x02", 25ms, true},
        {"past the length bound, discarding up to its ETX",
         "\x01" "03\x02" + std::string(kMaxFrameText + 5, 'a'), 25ms, true},
        {"bytes still arriving 19 ms ago", cutInText, 19ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverRun run;
        auto& t = run.t;
        run.deliver(c.cut);
        // Moves the fake monotonic clock forward, which is the quiet time the following poll sees.
        t.clock.monotonic += c.quiet;
        run.pollBetweenChunks();
        run.deliver(next);
        if (c.dropped) {
            EXPECT_EQ(t.shell.indicators, (std::vector<Indicator>{{4, G}, {4, B}}));
            EXPECT_EQ(readFile(t.logFile("08-22-2007", "04")), "Fire\r\n");
            // No unit 3 log at all: the cut text was discarded, not released.
            EXPECT_FALSE(std::filesystem::exists(t.logFile("08-22-2007", "03")));
            EXPECT_EQ(t.state.unitAlarm[4], 1);
            EXPECT_TRUE(t.state.unitPending[3].empty());
        } else {
            // Still the reply of unit 3: what follows is its text, SOH and STX included.
            EXPECT_EQ(readFile(t.logFile("08-22-2007", "03")), "Partial\x01" "04\x02" "Fire\r\n");
            EXPECT_FALSE(std::filesystem::exists(t.logFile("08-22-2007", "04")));
            EXPECT_EQ(t.state.unitAlarm[4], 0);
        }
    }
}

// A station too busy to take the bytes off the port has not seen a quiet line.
TEST(ReplyReceiver, ReplyWhoseBytesWaitAtThePortIsKept) {
    ReceiverRun run;
    run.deliver("\x01" "03\x02" "Partial");
    // The rest of the reply is fed but not yet consumed when pollTick runs. Although 50 ms have
    // passed, bytes waiting at the port mean the line was not quiet, so the reply is kept.
    run.t.port.feed(" end\r\nx\x03");
    run.t.clock.monotonic += std::chrono::milliseconds(50);
    pollTick(run.t.station);
    while (run.t.port.waiting() > 0) onCommEvent(run.t.station, CommReceive);
    EXPECT_EQ(readFile(run.t.logFile("08-22-2007", "03")), "Partial end\r\n");
}

TEST(ReplyReceiver, QuietLineAloneEndsNoReply) {
    ReceiverRun run;
    run.deliver("\x01" "03\x02" "Partial");
    // An hour of quiet followed only by a watchdog tick leaves the reply open. The remaining bytes
    // then complete it.
    run.t.clock.monotonic += std::chrono::hours(1);
    watchdogTick(run.t.station);
    run.deliver(" end\r\nx\x03");
    EXPECT_EQ(readFile(run.t.logFile("08-22-2007", "03")), "Partial end\r\n");
}

TEST(TakeUnfinishedGroup, CutsOnlyAGroupTheTextEndsBefore) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        // text, left, cut off
        {"", "", ""},
        {"abc", "abc", ""},
        {"ab\x1b", "ab", "\x1b"},
        {"ab\x1b[1", "ab", "\x1b[1"},
        {"ab\x1b[1a", "ab\x1b[1a", ""},
        {"\x1b[1a\x1b[", "\x1b[1a", "\x1b["},
        {"\x1b\x1b\x1b\x1b\x1b", "\x1b\x1b\x1b\x1b", "\x1b"},  // groups run on from the first ESC
        {"\x1b[\x1b", "", "\x1b[\x1b"},
        {"x\r\n\x1b[0", "x\r\n", "\x1b[0"},
    };
    // Each row gives the text, what remains of it and what is returned. Only a trailing escape
    // group without its final letter is cut. "ab\x1b[1" keeps "ab" and returns "\x1b[1", while
    // "ab\x1b[1a" is left whole.
    for (const auto& [text, left, cut] : cases) {
        std::string pending = text;
        EXPECT_EQ(takeUnfinishedGroup(pending), cut) << ::testing::PrintToString(text);
        EXPECT_EQ(pending, left) << ::testing::PrintToString(text);
    }
}

// The receiver's step alone, on its own record: what each byte sequence gives
// back (only what is not "nothing"), and where it leaves the receiver.
std::string describe(const ReceiverStep& step) {
    // Maps each step alternative to a short label. Any other alternative yields an empty string,
    // and the test leaves those out of its list.
    if (std::holds_alternative<FrameBegun>(step)) return "begun";
    if (std::holds_alternative<BadFrame>(step)) return "bad";
    if (const auto* frame = std::get_if<FrameComplete>(&step)) {
        // A NAK's text is not shown, only the unit and the word nak.
        return "unit " + std::to_string(frame->unit) + (frame->kind == ReplyKind::Nak ? " nak" : " text ") + frame->text;
    }
    return {};
}

TEST(ReceiverStep, TellsWhatEachByteSequenceCompleted) {
    // One character past kMaxFrameText, enough to make the frame bad and send the receiver into
    // Discard.
    const std::string oversized = "\x01" "05\x02" + std::string(kMaxFrameText + 1, 'a');
    struct Case {
        std::string bytes;
        std::vector<std::string> steps;
        RxState state;
    };
    const Case cases[] = {
        {"zz\x03\x02\x15", {}, RxState::Idle},
        {R("05", "abc\r\n"), {"begun", "unit 5 text abc\r\n"}, RxState::Idle},
        {R("05", "\x15" "abc"), {"begun", "unit 5 nak"}, RxState::Idle},
        // The only character is the trailer: an empty text, not a NAK.
        {"\x01" "05\x02\x15\x03"s, {"begun", "unit 5 text "}, RxState::Idle},
        {"\x01" "05\x02\x03"s, {"begun", "unit 5 text "}, RxState::Idle},
        {R("63", "a\x01" "06\x02" "b"), {"begun", "unit 63 text a\x01" "06\x02" "b"}, RxState::Idle},
        {"\x01" "05Yabc\x03"s, {"begun", "bad"}, RxState::Idle},
        {R("64", "text"), {"begun", "bad"}, RxState::Idle},
        {R("0a", "text"), {"begun", "bad"}, RxState::Idle},
        {"\x01" "05\x02" "abc"s, {"begun"}, RxState::Text},
        {"\x01" "0"s, {"begun"}, RxState::Address},
        {oversized, {"begun", "bad"}, RxState::Discard},
        // What follows an oversized frame up to its ETX is its text: no SOH in it begins a frame.
        {oversized + R("06", "x") + R("07", "y"), {"begun", "bad", "begun", "unit 7 text y"}, RxState::Idle},
    };
    // A fixed time point that every byte must stamp into rxLastByteAt.
    const auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(5));
    for (const auto& c : cases) {
        // Each case starts from a fresh receiver with no station around it.
        ReplyReceiver rx;
        std::vector<std::string> steps;
        for (char byte : c.bytes) {
            const std::string step = describe(receiveReplyByte(rx, byte, now));
            if (!step.empty()) steps.push_back(step);
        }
        const std::string name = ::testing::PrintToString(c.bytes.substr(0, 40));
        EXPECT_EQ(steps, c.steps) << name;
        EXPECT_EQ(rx.rxState, c.state) << name;
        // Even the oversized cases never hold more than kMaxFrameText characters.
        EXPECT_LE(rx.rxText.size(), kMaxFrameText) << name;
        // Any byte, noise before an SOH included, updates rxLastByteAt.
        if (!c.bytes.empty()) {
            EXPECT_EQ(rx.rxLastByteAt, now) << name;
        }
    }
}

}  // namespace
}  // namespace corvanta
