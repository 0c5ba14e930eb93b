// What the line can make the receiver hold is bounded, and passing a bound
// loses no unit text that was whole.
#include <gtest/gtest.h>

#include "station/dispatch.h"
#include "monitor/unit_log.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::readFile;
using testing::RecordingShell;
using testing::RecordingUnitWindow;
using testing::replyFrame;
using testing::TestStation;

struct BoundsTest : ::testing::Test {
    TestStation t;
    RecordingUnitWindow window5;
    BoundsTest() {
        t.startPolling();
        t.openUnitWindow(5, window5);
    }
    // A frame's bytes all waiting at once, one receive event each.
    void deliver(const std::string& bytes) {
        t.port.feed(bytes);
        while (t.port.waiting() > 0) {
            onCommEvent(t.station, CommReceive);
            ASSERT_LE(t.state.receiver.rxText.size(), kMaxFrameText);
        }
    }
    std::string log05() const { return readFile(t.logFile("08-22-2007", "05")); }
};

TEST_F(BoundsTest, FrameTextUpToTheBoundIsAccepted) {
    // The trailer counts: kMaxFrameText characters between STX and ETX.
    deliver(replyFrame("05", std::string(kMaxFrameText - 1, 'a')));
    EXPECT_EQ(t.shell.indicators, (std::vector<RecordingShell::Indicator>{{5, IndicatorColour::Green}}));
    EXPECT_EQ(t.state.unitPending[5], std::string(kMaxFrameText - 1, 'a'));
}

TEST_F(BoundsTest, FrameTextPastTheBoundIsDroppedThroughItsEtx) {
    // The rest of the broken frame holds what looks like a frame of unit 6;
    // it is text of the dropped frame and must not be taken as one.
    deliver(replyFrame("05", std::string(kMaxFrameText + 10, 'a') + "\x01" "06\x02" "z\r\n"));
    EXPECT_TRUE(t.shell.indicators.empty());
    EXPECT_TRUE(t.state.unitPending[5].empty());
    EXPECT_TRUE(t.state.unitPending[6].empty());
    EXPECT_TRUE(t.state.receiver.rxText.empty());

    deliver(replyFrame("07", "fine\r\n"));
    EXPECT_EQ(t.shell.indicators, (std::vector<RecordingShell::Indicator>{{7, IndicatorColour::Green}}));
    EXPECT_EQ(readFile(t.logFile("08-22-2007", "07")), "fine\r\n");
}

TEST_F(BoundsTest, EndlessLineIsReleasedWholeOncePastTheBound) {
    const std::string chunk(60000, 'a');
    deliver(replyFrame("05", chunk));
    EXPECT_EQ(t.state.unitPending[5].size(), chunk.size());
    deliver(replyFrame("05", chunk + "\x1b"));  // an unfinished group is held back
    EXPECT_EQ(log05(), chunk + chunk + "\r\n");
    EXPECT_EQ(window5.lines, (std::vector<std::string>{chunk + chunk}));
    EXPECT_EQ(t.state.unitPending[5], "\x1b");
    deliver(replyFrame("05", "[1a\r\n"));  // and completes with the next reply
    EXPECT_EQ(t.state.unitAlarm[5], 1);
    EXPECT_EQ(log05(), chunk + chunk + "\r\n\r\n");
}

TEST_F(BoundsTest, EndlessLineLosesItsFirstEscapeGroupLikeAnyReleasedLine) {
    const std::string chunk(30000, 'a');
    deliver(replyFrame("05", chunk + "\x1b[1a" "Fire" + chunk));
    EXPECT_TRUE(std::filesystem::exists(t.logFile("08-22-2007", "05")) == false);
    deliver(replyFrame("05", "\x1b[2J" "b" + chunk));
    EXPECT_TRUE(log05() == chunk + "Fire" + chunk + "\x1b[2J" "b" + chunk + "\r\n")
        << "logged " << log05().size() << " bytes, ESC at " << log05().find('\x1b');
    EXPECT_EQ(t.state.unitAlarm[5], 1);
    EXPECT_TRUE(t.state.alarmBeep);
    EXPECT_EQ(t.shell.indicators.back(), (RecordingShell::Indicator{5, IndicatorColour::Blue}));
    EXPECT_TRUE(t.state.unitPending[5].empty());
}

TEST_F(BoundsTest, ManyLinesPastTheBoundGoAtOnceInOrder) {
    std::vector<std::string> sent;
    auto lines = [&](int count, const std::string& end) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            sent.push_back("line " + std::to_string(sent.size()));
            text += sent.back() + "\r\n";
        }
        return text + end;
    };
    deliver(replyFrame("05", lines(5000, "")));
    deliver(replyFrame("05", lines(5000, "\x1b[")));  // ends in an unfinished group

    auto& pending = t.state.unitPending[5];
    EXPECT_LE(pending.size(), kMaxPendingText);
    EXPECT_GT(window5.lines.size(), 2u);  // more than one per reply
    EXPECT_EQ(pending.substr(pending.size() - 2), "\x1b[");
    // Nothing lost: what was released and what is pending are all lines, in order.
    std::vector<std::string> seen = window5.lines;
    for (std::size_t at = 0, end; (end = pending.find("\r\n", at)) != std::string::npos; at = end + 2) {
        seen.push_back(pending.substr(at, end - at));
    }
    EXPECT_EQ(seen, sent);
    std::string logged;
    for (const auto& line : window5.lines) logged += line + "\r\n";
    EXPECT_EQ(log05(), logged);
}

TEST_F(BoundsTest, PendingStaysBoundedUnderLoneLineFeeds) {
    // LFs without a CR shrink the text one per pass and release nothing.
    const std::string text(60000, '\n');
    for (int reply = 0; reply < 3; ++reply) {
        deliver(replyFrame("05", text));
        EXPECT_LE(t.state.unitPending[5].size(), kMaxPendingText);
    }
}

}  // namespace
}  // namespace corvanta
