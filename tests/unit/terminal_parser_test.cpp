/*
 * Checks the remote terminal parser in two ways. Byte streams go through the station's receive
 * path in exclusive mode after a fixed prelude. Each stream is fed whole and in several chunk
 * sizes, and must give the same screen, highlight, parser state, pen position, leftover sequence
 * and clock-reply count every time. Single sequences also go byte by byte through
 * parseTerminalByte on a bare TerminalParser, which records each drawn cell, pen move, clear or
 * captured clock reply. Further tests cover how clock-reply bytes are stored, clearing texts
 * versus backgrounds, and the glyph mapping.
 */
#include <gtest/gtest.h>

#include "protocol/frames.h"
#include "protocol/session.h"
#include "remote/remote_screen.h"
#include "remote/terminal_parser.h"
#include "station/dispatch.h"
#include "test_station.h"

namespace corvanta {
namespace {

using namespace std::string_literals;

using testing::TestStation;

// A row of the screen as text: a cell's character, or "." for an empty cell;
// trailing empty cells left off.
std::string rowText(const SessionState& s, int row) {
    std::string text;
    for (int col = 0; col < RemoteScreen::kColumns; ++col) {
        const RemoteCell& cell = s.remoteScreen.cell(row, col);
        text += cell.filled ? cell.text : '.';
    }
    // find_last_not_of returns npos for a row of only dots, and npos + 1 wraps to 0, so an empty
    // row gives "". A row whose only filled cell is 3, holding 'Q', gives "...Q".
    return text.substr(0, text.find_last_not_of('.') + 1);
}

// The white cells of a row as "1,2,3".
std::string whiteCells(const SessionState& s, int row) {
    std::string cells;
    for (int col = 0; col < RemoteScreen::kColumns; ++col) {
        if (!s.remoteScreen.cell(row, col).white) continue;
        // A comma goes only between entries, so white cells 7 and 8 give "7,8" and a row with none
        // gives "".
        if (!cells.empty()) cells += ',';
        cells += std::to_string(col);
    }
    return cells;
}

struct Expected {
    std::vector<std::pair<int, std::string>> rows;  // every other row is empty
    std::vector<std::pair<int, std::string>> white;  // every other row is on the button face
    // The parser's TermState as a number; matching these cases with the step test below, 0 is
    // Idle, 1 Escape, 2 Sequence and 3 Text.
    int state;
    // Most cases expect 4,9 because kBefore leaves the pen just after "w>" on row 4, and their
    // stream never moves it.
    int row, col;
    bool highlight;
    std::string termSeq;
    int clockReplies;
};

struct StreamCase {
    const char* name;
    std::string stream;
    Expected expected;
};

// What a unit's display went through before the stream: text in row 2 and a
// white cell in row 4, so that a clear shows.
const std::string kBefore = "\x1b[2;0Hold>\x1b[5m\x1b[4;7Hw>\x1b[0m";

// Example: in HighlightedRunEndsAtItsGreaterThan, highlight turns on and the pen goes to 3,1. A, B
// and '>' fill cells 1 to 3 as white, and '>' ends the run, so "xy" draws nothing. The state is
// back to 0 with the pen at 3,4, and highlight is still on.
const StreamCase kStreams[] = {
    {"ClearEmptiesTextsThenBackgrounds", "\x1b[2J", {{}, {}, 0, 4, 9, false, "", 0}},
    {"HighlightedRunEndsAtItsGreaterThan", "\x1b[5m\x1b[3;1HAB>xy",
     {{{2, "old>"}, {3, ".AB>"}, {4, ".......w>"}}, {{3, "1,2,3"}, {4, "7,8"}}, 0, 3, 4, true, "", 0}},
    {"LastCellOfTheGrid", "\x1b[10;40HZ",
     {{{2, "old>"}, {10, "........................................Z"}, {4, ".......w>"}}, {{4, "7,8"}}, 3, 10, 41, false, "", 0}},
    {"CursorWithoutCoordinatesIsAbandoned", "\x1b[H",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 4, 9, false, "H", 0}},
    {"SemicolonHIsLookedUpAsACommandAndCollectingGoesOn", "\x1b[;H",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 2, 4, 9, false, ";H", 0}},
    {"EmptyRowKeepsTheRowItHad", "\x1b[;5HA",
     {{{2, "old>"}, {4, ".....A.w>"}}, {{4, "7,8"}}, 3, 4, 6, false, "", 0}},
    {"SevenCharacterCursorOutsideTheScreenDrawsNothing", "\x1b[123;56HAB>C",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 123, 56, false, "", 0}},
    {"SevenCharactersWithoutHAreAbandoned", "\x1b[1234567",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 4, 9, false, "1234567", 0}},
    {"UnknownPairSwallowsAClearThatFollows", "\x1b[1a\x1b[2J",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 2, 4, 9, false, "1a\x1b[2J", 0}},
    {"EscapeEscapeDiscardsTheRest", "\x1b\x1b[2J",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 4, 9, false, "", 0}},
    {"EscapeInTextStartsASequenceWithoutDrawing", "\x1b[1;3HAB\x1b",
     {{{1, "...AB"}, {2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 1, 1, 5, false, "", 0}},
    {"LowerCaseIsNoCommand", "\x1b[2j",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 2, 4, 9, false, "2j", 0}},
    {"AtWithHighlightDrawsPlusOnTheButtonFace", "\x1b[4m\x1b[1;0HA@B",
     {{{1, "A+B"}, {2, "old>"}, {4, ".......w>"}}, {{1, "0"}, {4, "7,8"}}, 3, 1, 3, false, "", 0}},
    {"AtWithoutHighlightDrawsTheRunsEnd", "\x1b[1;0HA@B",
     {{{1, "A>"}, {2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 1, 2, false, "", 0}},
    {"RowTwelveDrawsNothingButItsGreaterThanEndsTheRun", "\x1b[12;0HAB>C",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 12, 0, false, "", 0}},
    {"NegativeColumnDrawsFromCellZeroOn", "\x1b[1;-2HABC>",
     {{{1, "C>"}, {2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 1, 2, false, "", 0}},
    {"RunPastTheLastCellAdvancesWithoutDrawing", "\x1b[1;39HABC",
     {{{1, ".......................................AB"}, {2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 3, 1, 42, false, "", 0}},
    {"ACellHoldsOnlyItsLastCharacter", "\x1b[2;1HX",
     {{{2, "oXd>"}, {4, ".......w>"}}, {{4, "7,8"}}, 3, 2, 2, false, "", 0}},
    {"ControlAndHighBytesAreDrawnInTheRun", std::string("\x1b[1;0H\x07\x00\xE9>", 10),
     {{{1, std::string("\x07\x00\xE9>", 4)}, {2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 1, 4, false, "", 0}},
    {"CoordinateThatIsNoNumberKeepsItsValue", "\x1b[x;3HA",
     {{{2, "old>"}, {4, "...A...w>"}}, {{4, "7,8"}}, 3, 4, 4, false, "", 0}},
    {"CoordinateBeyondSixteenBitsKeepsItsValue", "\x1b[99999;H",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 3, 4, 9, false, "", 0}},
    {"ClockReplyCutShortIsDroppedAndTheNextOneCaptured",
     "\x1b[TD\x22\x08\x07\x1b[TD\x22\x08\x07\x16\x50\x05",
     {{{2, "old>"}, {4, ".......w>"}}, {{4, "7,8"}}, 0, 4, 9, false, "TD", 1}},
    {"ClearKeepsTheHighlight", "\x1b[5m\x1b[2J", {{}, {}, 0, 4, 9, true, "", 0}},
};

// The fixture holds nothing; each test reads its StreamCase through GetParam.
class TerminalStream : public ::testing::TestWithParam<StreamCase> {};

// Feeds the bytes in chunks of the given size, one receive event per byte,
// in exclusive mode; counts the clock replies that reached the dialog.
struct Feed {
    TestStation t;
    int clockReplies = 0;
    // The session must be initialised before exclusive mode is entered, so that mode starts from a
    // fresh session.
    Feed() {
        initialiseSession(t.station);
        enterExclusiveMode(t.station);
    }
    void receive(const std::string& bytes, std::size_t chunk) {
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            // substr clamps at the end of the string, so the last chunk may be shorter than chunk.
            t.port.feed(std::string_view(bytes).substr(at, chunk));
            while (t.port.waiting() > 0) {
                onCommEvent(t.station, CommReceive);
                // The check runs after each event, so a dialog shown during the stream is counted
                // in the event that showed it. It adds at most one per event, and only while the
                // clock dialog is open.
                if (t.state.clock.open && t.shell.clockShown > clockReplies) ++clockReplies;
            }
        }
    }
};

TEST_P(TerminalStream, GivesTheSameScreenWholeAndSplitAnywhere) {
    const StreamCase& c = GetParam();
    // Every stream runs after kBefore, so each case can show what it cleared, kept or overwrote.
    const std::string stream = kBefore + c.stream;
    // A new Feed per size keeps runs independent. Sizes 2, 3 and 7 cut escape sequences at
    // different bytes, so equal results show the parser carries its state across receive events.
    for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
        Feed f;
        f.receive(stream, chunk);
        const SessionState& s = f.t.state;
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        for (int row = 1; row <= RemoteScreen::kRows; ++row) {
            std::string text, white;
            // The last entry for a row wins; a row with no entry must be empty.
            for (const auto& [r, t] : c.expected.rows) if (r == row) text = t;
            for (const auto& [r, w] : c.expected.white) if (r == row) white = w;
            EXPECT_EQ(rowText(s, row), text) << "row " << row;
            EXPECT_EQ(whiteCells(s, row), white) << "row " << row;
        }
        EXPECT_EQ(static_cast<int>(s.terminal.termState), c.expected.state);
        EXPECT_EQ(s.terminal.cursorRow, c.expected.row);
        EXPECT_EQ(s.terminal.cursorCol, c.expected.col);
        EXPECT_EQ(s.terminal.highlight, c.expected.highlight);
        EXPECT_EQ(s.terminal.termSeq, c.expected.termSeq);
        EXPECT_EQ(f.clockReplies, c.expected.clockReplies);
        // None of these streams may make the station write anything back to the line.
        EXPECT_TRUE(f.t.port.written.empty());
    }
}

// gtest builds each test's name from the case name, so every name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, TerminalStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalParser, ClockReplyBytesLandUndecodedAndTheReplyIsAppliedOnce) {
    Feed f;
    // The length 6 keeps the trailing NUL, which a plain literal would cut off.
    f.receive("\x1b[TD" + std::string("\x29\x02\x08\x1A\xFF\x00", 6), 1);
    const SessionState& s = f.t.state;
    // std::string(1, '\0') is needed because the literal "\0" would build an empty string.
    const std::array<std::string, 6> bytes = {"\x29", "\x02", "\x08", "\x1A", "\xFF", std::string(1, '\0')};
    EXPECT_EQ(s.terminal.timeBytes, bytes);
    // After six bytes the field index is back at 0 and the parser is idle, so the next reply
    // starts a new capture.
    EXPECT_EQ(s.terminal.timeFieldIndex, 0);
    EXPECT_EQ(s.terminal.termState, TermState::Idle);
    EXPECT_EQ(f.t.shell.clockShown, 1);
    EXPECT_TRUE(s.clock.open);
}

TEST(RemoteScreen, ClearingTextsLeavesWhiteCellsWhiteAndResetLeavesTexts) {
    Feed f;
    f.receive(kBefore, 1);
    // Only the texts go here; the white cell on row 4 must survive.
    clearRemoteText(f.t.station);
    EXPECT_EQ(rowText(f.t.state, 2), "");
    EXPECT_EQ(whiteCells(f.t.state, 4), "7,8");
    f.receive("\x1b[2;0Hnew>", 1);
    // Only the backgrounds go here; the text drawn after the clear must survive.
    resetRemoteBackgrounds(f.t.station);
    EXPECT_EQ(rowText(f.t.state, 2), "new>");
    EXPECT_EQ(whiteCells(f.t.state, 4), "");
}

TEST(RemoteScreen, GlyphsLeaveNothingInvisibleInACell) {
    EXPECT_EQ(remoteGlyph('A'), U'A');
    EXPECT_EQ(remoteGlyph(' '), U' ');
    EXPECT_EQ(remoteGlyph('~'), U'~');
    // Bytes above 0x7F read as the Latin-1 code point of the same value, so 0xE9 gives U+00E9. The
    // non-breaking space 0xA0 passes through unchanged.
    EXPECT_EQ(remoteGlyph('\xE9'), U'\u00E9');
    EXPECT_EQ(remoteGlyph('\xA0'), U'\u00A0');
    // NUL, control bytes, DEL and 0x80 to 0x9F all show as U+00B7, so no cell holds an invisible
    // character.
    for (char c : {'\0', '\x07', '\x1b', '\x7f', '\x80', '\x9f'}) EXPECT_EQ(remoteGlyph(c), U'\u00B7');
}

// The parser's step alone, on its own record: what each byte sequence gives
// back (only what is not "nothing"), and where it leaves the pen.
std::string describe(const TerminalStep& step) {
    // Steps that draw nothing fall through to the last branch and give "", which the caller drops.
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, CellDrawn>) {
                return "cell " + std::to_string(s.row) + "," + std::to_string(s.col) + " " + s.text +
                       (s.white ? " white" : "");
            } else if constexpr (std::is_same_v<S, PenMoved>) {
                return "pen " + std::to_string(s.row) + "," + std::to_string(s.col);
            } else if constexpr (std::is_same_v<S, ScreenCleared>) {
                return "clear";
            } else if constexpr (std::is_same_v<S, ClockReplyCaptured>) {
                std::string text = "clock";
                // Each captured field is printed as the unsigned value of its first byte, so 0xFF
                // shows as 255, not -1.
                for (const auto& b : s.bytes) text += " " + std::to_string(static_cast<unsigned char>(b.at(0)));
                return text;
            } else {
                return {};
            }
        },
        step);
}

TEST(TerminalStep, TellsWhatEachByteSequenceDrew) {
    struct Case {
        std::string bytes;
        std::vector<std::string> steps;
        TermState state;
        int row, col;
    };
    // Example: for "\x1b[1;-2HABC", A lands at column -2 and B at -1, and neither is drawn. C at
    // column 0 is the only cell, and the pen ends at 1,1. For the cut-short clock reply, the ESC
    // that arrives mid-capture drops the partial reply, and the next TD captures six bytes.
    const Case cases[] = {
        {"\x1b[2J", {"clear"}, TermState::Idle, 0, 0},
        {"\x1b[5m\x1b[3;1HA@B", {"pen 3,1", "cell 3,1 A white", "cell 3,2 +", "cell 3,3 B"}, TermState::Text, 3, 4},
        {"\x1b[3;1HA@B", {"pen 3,1", "cell 3,1 A", "cell 3,2 >"}, TermState::Idle, 3, 3},
        // Past the last cell the pen moves on without drawing; outside the rows it stays.
        {"\x1b[1;40HABC", {"pen 1,40", "cell 1,40 A"}, TermState::Text, 1, 43},
        {"\x1b[12;0HAB>", {"pen 12,0"}, TermState::Idle, 12, 0},
        {"\x1b[1;-2HABC", {"pen 1,-2", "cell 1,0 C"}, TermState::Text, 1, 1},
        {"\x1b[H", {}, TermState::Idle, 0, 0},
        {"\x1b[;5H", {"pen 0,5"}, TermState::Text, 0, 5},
        {"\x1b[1a\x1b[2J", {}, TermState::Sequence, 0, 0},
        {"\x1b\x1b[2J", {}, TermState::Idle, 0, 0},
        {"\x1b[1;3HAB\x1b", {"pen 1,3", "cell 1,3 A", "cell 1,4 B"}, TermState::Escape, 1, 5},
        {"\x1b[TD\x29\x02\x08\x1A\xFF"s + '\0', {"clock 41 2 8 26 255 0"}, TermState::Idle, 0, 0},
        {"\x1b[TD\x22\x08\x07\x1b[TD\x22\x08\x07\x16\x50\x05", {"clock 34 8 7 22 80 5"}, TermState::Idle, 0, 0},
        {"\x1b[TD\x22\x08", {}, TermState::ClockCapture, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh parser per case starts idle at 0,0, which is why "\x1b[;5H" keeps row 0.
        TerminalParser t;
        std::vector<std::string> steps;
        for (char byte : c.bytes) {
            const std::string step = describe(parseTerminalByte(t, byte));
            if (!step.empty()) steps.push_back(step);
        }
        const std::string name = ::testing::PrintToString(c.bytes);
        EXPECT_EQ(steps, c.steps) << name;
        EXPECT_EQ(t.termState, c.state) << name;
        EXPECT_EQ(t.cursorRow, c.row) << name;
        EXPECT_EQ(t.cursorCol, c.col) << name;
        // However a sequence ends, the collected sequence must stay within kMaxTermSeq characters.
        EXPECT_LE(t.termSeq.size(), kMaxTermSeq) << name;
    }
}

}  // namespace
}  // namespace corvanta
