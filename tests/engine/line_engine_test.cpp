// The line engine on its own thread against the unit simulator on a
// pseudo-terminal: the operator's commands come from other threads as fast
// as they can be posted while the engine polls and the units report, and the
// changes are taken on this thread as the windows would take them.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine_test.h"
#include "platform/line_engine.h"
#include "platform/settings.h"
#include "station/session_commands.h"
#include "supervision/supervisor.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using engine_test::CountingBeeper;
using engine_test::waitFor;

class LineEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString link = dir.filePath("com1");
        const auto settingsStore = openSettingsStore();
        QSettings& settings = *settingsStore;
        settings.setValue(QStringLiteral("Ports/Com1"), link);
        settings.setValue(QStringLiteral("Logs/Folder"), dir.filePath("logs"));
        settings.sync();
        startSimulator();
    }
    void TearDown() override { stopSimulator(SIGTERM); }

    void startSimulator() {
        // posix_spawn rather than QProcess: the thread sanitizer's runtime
        // does not follow the clone() that Qt's process start makes.
        const std::string linkPath = dir.filePath("com1").toStdString();
        const char* arguments[] = {CORVANTA_UNITSIM, "--link", linkPath.c_str(), "--demo", nullptr};
        ASSERT_EQ(::posix_spawn(&simulator, CORVANTA_UNITSIM, nullptr, nullptr,
                                const_cast<char* const*>(arguments), environ),
                  0);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(dir.filePath("com1")); }));
    }
    void stopSimulator(int signal) {
        if (simulator <= 0) return;
        ::kill(simulator, signal);
        int status = 0;
        ::waitpid(simulator, &status, 0);
        simulator = 0;
    }

    // Takes changes until the session is confirmed, or the port failed.
    bool startSession(LineEngine& engine) {
        engine.post(command::StartSession{});
        engine.post(command::SelectPort{1});
        engine.post(command::ConfirmSettings{false});
        bool confirmed = false;
        waitFor([&] {
            const StationChanges changes = engine.takeChanges();
            if (changes.session && changes.session->settingsConfirmed) confirmed = true;
            return confirmed || (changes.session && changes.session->portOpenFailed);
        });
        return confirmed;
    }

    QTemporaryDir dir;
    pid_t simulator = 0;
    CountingBeeper beeper;
};

TEST_F(LineEngineTest, CommandsFromOtherThreadsRunInOrderWhileTheLinePolls) {
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));

    // Each sender's commands must run in the order it posted them.
    constexpr int kSenders = 2, kEach = 20000;
    std::array<std::atomic<int>, kSenders> next{};
    std::atomic<int> outOfOrder{0};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&engine, &next, &outOfOrder, sender] {
            for (int i = 0; i < kEach; ++i) {
                engine.run([&next, &outOfOrder, sender, i](EngineParts& parts) {
                    const int unit = (sender * 16 + i) % 32;
                    if (i % 2 == 0) {
                        unitWindowOpened(parts.station, unit);
                    } else {
                        unitWindowClosed(parts.station, unit);
                    }
                    if (i % 500 == 0) parts.supervisor.acknowledgeAll();
                    if (next[static_cast<std::size_t>(sender)].exchange(i + 1) != i) ++outOfOrder;
                });
            }
        });
    }
    std::size_t lines = 0;
    bool indicators = false;
    const bool allRan = waitFor([&] {
        StationChanges changes = engine.takeChanges();
        for (const auto& unitLines : changes.lines) lines += unitLines.size();
        indicators |= changes.indicatorChanged.any();
        return next[0] == kEach && next[1] == kEach;
    }, 60s);
    for (auto& sender : senders) sender.join();
    ASSERT_TRUE(allRan);
    EXPECT_EQ(outOfOrder, 0);

    // The line went on meanwhile: units answered and their lines reached the open windows.
    engine.run([](EngineParts& parts) {
        for (int unit = 0; unit < 32; ++unit) unitWindowOpened(parts.station, unit);
    });
    EXPECT_TRUE(waitFor([&] {
        StationChanges changes = engine.takeChanges();
        for (const auto& unitLines : changes.lines) lines += unitLines.size();
        indicators |= changes.indicatorChanged.any();
        return lines > 0 && indicators;
    }, 20s));
    int answered = 0;
    engine.inspect([&answered](EngineParts& parts) {
        LocalDateTime when;
        for (int unit = 0; unit < 32; ++unit) answered += parts.supervisor.lastAnswer(unit, when);
    });
    EXPECT_GT(answered, 0);
}

TEST_F(LineEngineTest, AStalledWindowSideKeepsOnlyLastValuesAndBoundedLines) {
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    engine.run([](EngineParts& parts) {
        for (int unit = 0; unit < 32; ++unit) unitWindowOpened(parts.station, unit);
    });
    // Nobody takes the changes for seconds at a time, as a window held by a
    // modal box; whatever waits then stays within its bounds.
    std::size_t lines = 0;
    for (int stall = 0; stall < 10 && lines == 0; ++stall) {
        std::this_thread::sleep_for(2s);
        const StationChanges changes = engine.takeChanges();
        for (const auto& unitLines : changes.lines) {
            EXPECT_LE(unitLines.size(), kMaxWaitingWindowLines);
            lines += unitLines.size();
        }
        EXPECT_LE(changes.messages.size(), kMaxWaitingMessages);
    }
    EXPECT_GT(lines, 0u);
}

// Between polls the engine waits on the line itself rather than in its event
// loop; a line that goes away meanwhile must still be seen, and come back.
TEST_F(LineEngineTest, ALineThatGoesAwayBetweenPollsIsLostAndTakenBackWhenItReturns) {
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    const auto lineLost = [&engine](RowState state) {
        return waitFor([&] {
            const StationChanges changes = engine.takeChanges();
            if (!changes.alarms) return false;
            for (const SummaryRow& row : changes.alarms->rows) {
                if (row.kind == RowKind::LineLost && row.state == state) return true;
            }
            return false;
        });
    };
    std::this_thread::sleep_for(500ms);
    stopSimulator(SIGKILL);
    EXPECT_TRUE(lineLost(RowState::ActiveUnacknowledged));

    startSimulator();
    EXPECT_TRUE(lineLost(RowState::ReturnedUnacknowledged));
    EXPECT_TRUE(waitFor([&engine] { return engine.takeChanges().answered.any(); }));
}

// Without windows nobody takes the changes for their messages: the engine
// journals each itself, once while it stays the same.
TEST_F(LineEngineTest, WithoutWindowsTheEngineJournalsItsMessagesItself) {
    LineEngine engine(beeper, EngineMessages::Journalled);
    engine.frameJournal("corvanta test");
    ASSERT_TRUE(startSession(engine));
    ASSERT_TRUE(waitFor([&engine] { return engine.journalFramed(); }));
    engine.run([](EngineParts& parts) {
        for (int i = 0; i < 3; ++i) showStationMessage(parts.station, kAppTitle, "Unit 05 does not answer");
        showStationMessage(parts.station, kAppTitle, "Unit 06 does not answer");
    });
    const QString journal =
        dir.filePath("logs/Events/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".txt";
    const auto read = [&journal] {
        QFile file(journal);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(waitFor([&] { return read().contains("STATION-MESSAGE line: Unit 06 does not answer\r\n"); }))
        << read().toStdString();
    EXPECT_EQ(read().count("STATION-MESSAGE line: Unit 05 does not answer\r\n"), 1) << read().toStdString();
}

}  // namespace
}  // namespace corvanta
