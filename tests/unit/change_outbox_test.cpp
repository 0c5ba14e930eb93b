// What the engine tells the windows: last values, bounded lines, and a wake
// only when there is something new to show.
#include <gtest/gtest.h>

#include "station/change_outbox.h"

namespace corvanta {
namespace {

struct ChangeOutboxTest : ::testing::Test {
    ChangeOutbox outbox;
    int wakes = 0;
    ChangeOutboxTest() { outbox.setWake([this] { ++wakes; }); }
};

TEST_F(ChangeOutboxTest, AUnitAnsweringAsBeforeWakesNobodyUntilAWindowIsMadeAnew) {
    outbox.setUnitIndicator(3, IndicatorColour::Yellow);
    outbox.setUnitIndicator(3, IndicatorColour::Yellow);
    EXPECT_EQ(wakes, 1);
    StationChanges taken = outbox.take();
    EXPECT_TRUE(taken.indicatorChanged.test(3));
    outbox.setUnitIndicator(3, IndicatorColour::Yellow);  // every poll, the same answer
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(outbox.take().indicatorChanged.any());

    outbox.forgetShownColours();  // a status window made anew starts red
    outbox.setUnitIndicator(3, IndicatorColour::Yellow);
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(outbox.take().indicators[3], IndicatorColour::Yellow);
}

TEST_F(ChangeOutboxTest, LastValuesReplaceEachOtherAndWindowLinesKeepTheNewestWithinTheBound) {
    outbox.setConnectionPanel("Com 1 : 19200,n,8,1 ");
    outbox.setConnectionPanel(kNotConnectText);
    UnitWindow* window = outbox.unitWindow(5);
    ASSERT_NE(window, nullptr);
    for (std::size_t i = 0; i < kMaxWaitingWindowLines + 3; ++i) window->appendLine(std::to_string(i));
    for (std::size_t i = 0; i < kMaxWaitingMessages + 2; ++i) outbox.showMessage("Corvanta", std::to_string(i));
    EXPECT_EQ(wakes, 1);  // the windows had not looked yet

    const StationChanges taken = outbox.take();
    EXPECT_EQ(taken.connectionPanel, std::string(kNotConnectText));
    ASSERT_EQ(taken.lines[5].size(), kMaxWaitingWindowLines);
    EXPECT_EQ(taken.lines[5].front(), "3");
    EXPECT_EQ(taken.lines[5].back(), std::to_string(kMaxWaitingWindowLines + 2));
    EXPECT_EQ(taken.linesDropped[5], 3u);
    ASSERT_EQ(taken.messages.size(), kMaxWaitingMessages);
    EXPECT_EQ(taken.messages.front().text, "2");
    EXPECT_EQ(taken.messagesDropped, 2u);
    EXPECT_EQ(outbox.unitWindow(kUnitCount), nullptr);
}

}  // namespace
}  // namespace corvanta
