// What the engine tells the windows: last values, bounded lines, and a wake
// only when there is something new to show.
#include <gtest/gtest.h>

#include "station/change_outbox.h"
#include "test_station.h"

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

// The poll watchdog's row while the line's thread takes no commands: with
// the supervision's rows, counted, and gone once the supervision has its own.
TEST_F(ChangeOutboxTest, AStandInRowIsShownAndCountedUntilTheSupervisionHasItsOwn) {
    testing::TestStation t;
    t.startPolling();
    Supervisor supervisor(t.station, nullptr);
    supervisor.sessionStarted();
    outbox.watch(supervisor);
    struct Unwatch {
        ChangeOutbox& outbox;
        ~Unwatch() { outbox.unwatch(); }
    } unwatch{outbox};
    supervisor.logWritable(false, "disk full");
    outbox.take();

    SummaryRow standIn{RowKind::PollingStalled, -1, t.clock.now(), "Polling stalled: by the watchdog",
                       RowState::ActiveUnacknowledged, 0, {}, {}, 1, t.clock.now()};
    outbox.setStandInRow(standIn);
    auto alarms = outbox.take().alarms;
    ASSERT_TRUE(alarms.has_value());
    ASSERT_EQ(alarms->rows.size(), 2u);
    EXPECT_EQ(alarms->rows[0].text, "Polling stalled: by the watchdog");
    EXPECT_EQ(alarms->rows[1].kind, RowKind::LogNotWritable);
    EXPECT_EQ(alarms->active, 2);
    EXPECT_EQ(alarms->unacknowledged, 2);
    EXPECT_EQ(alarms->countText, "2 active, 2 to acknowledge");

    // Another change of the supervision keeps it.
    supervisor.logWritable(true, "");
    alarms = outbox.take().alarms;
    ASSERT_TRUE(alarms.has_value());
    EXPECT_EQ(alarms->rows.size(), 2u);
    EXPECT_EQ(alarms->countText, "1 active, 2 to acknowledge");

    // The supervision's own row: one row, the supervision's.
    supervisor.pollingStalled(true, "no poll has gone out for 5 s");
    alarms = outbox.take().alarms;
    ASSERT_TRUE(alarms.has_value());
    ASSERT_EQ(alarms->rows.size(), 2u);
    EXPECT_EQ(alarms->rows[0].text, "Polling stalled: no poll has gone out for 5 s");
    EXPECT_EQ(alarms->countText, supervisor.countText());

    outbox.setStandInRow(std::nullopt);
    alarms = outbox.take().alarms;
    ASSERT_TRUE(alarms.has_value());
    EXPECT_EQ(alarms->rows.size(), 2u);

    // A stall again while the supervision's last one is still to acknowledge:
    // still one row of the kind, the stand-in, active again.
    supervisor.pollingStalled(false, "polls go out again");
    outbox.take();
    outbox.setStandInRow(standIn);
    alarms = outbox.take().alarms;
    ASSERT_TRUE(alarms.has_value());
    ASSERT_EQ(alarms->rows.size(), 2u);
    EXPECT_EQ(alarms->rows[0].text, "Polling stalled: by the watchdog");
    EXPECT_EQ(alarms->countText, "1 active, 2 to acknowledge");
}

}  // namespace
}  // namespace corvanta
