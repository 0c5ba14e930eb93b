// The alarm rows and the units heard outlive the headless station, however it
// ends: killed at any moment, it leaves a whole state file behind, and the
// next run brings the rows back before its first poll.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <random>

#include "event_wait.h"
#include "supervision/state_file.h"

namespace corvanta::e2e {
namespace {

class StateFileRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath("com1");
        // 04-09 flap their alarms at every poll, 10 raises one that stands,
        // 11 answers for two seconds and then fails for good.
        simulator.start(QStringLiteral(CORVANTA_UNITSIM),
                        {"--link", link, "--units", "00-03", "-e", "04-09 alarm-on \"Flap\"", "-e", "04-09 alarm-off",
                         "-e", "04-09 loop", "-e", "10 alarm-on \"Standing\"", "-e", "11 wait 2", "-e", "11 stop"});
        ASSERT_TRUE(simulator.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, std::chrono::seconds(10)));
        settings = dir.filePath("station.conf");
        QFile file(settings);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[Ports]\nCom1=%1\n[Logs]\nFolder=%2\n[Station]\nPort=1\nRange=32\n"
                                  "[Supervision]\nSilentAfterSeconds=2\n[Units]\n12=Fire panel east\n")
                       .arg(link, dir.filePath("logs"))
                       .toUtf8());
    }
    void TearDown() override {
        for (QProcess* process : {&station, &simulator}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(5000);
        }
    }
    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(CORVANTA_STATION), {"--headless", "--settings", settings});
        ASSERT_TRUE(station.waitForStarted(5000));
    }
    std::filesystem::path stateFile() const {
        return std::filesystem::path(dir.filePath("logs/Events").toStdString()) / kStateFileName;
    }
    // The file as it stands, read back whole; none while there is none.
    std::optional<SavedSupervision> saved(int& skipped, std::string& error) const {
        return readStateFile(stateFile(), skipped, error);
    }
    static bool hasRow(const SavedSupervision& saved, RowKind kind, int unit) {
        for (const SummaryRow& row : saved.rows)
            if (row.kind == kind && row.unit == unit) return true;
        return false;
    }
    QString journal() const {
        QFile file(dir.filePath("logs/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString link;
    QString settings;
    QProcess simulator;
    QProcess station;
};

TEST_F(StateFileRun, KilledAtAnyMomentItLeavesAWholeFileAndTheNextRunHasEveryRow) {
    start();
    int skipped = 0;
    std::string error;
    ASSERT_TRUE(waitFor([&] {
        const auto now = saved(skipped, error);
        return now && hasRow(*now, RowKind::Alarm, 10) && now->heard[11];
    })) << error << station.readAllStandardError().toStdString();

    // Rows change several times a second; each kill lands somewhere among the writes.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay(100, 900);
    for (int round = 0; round < 6; ++round) {
        QThread::msleep(static_cast<unsigned long>(delay(random)));
        station.kill();  // SIGKILL: nothing of ours runs
        ASSERT_TRUE(station.waitForFinished(5000));
        const auto after = saved(skipped, error);
        ASSERT_TRUE(after) << "round " << round << ": " << error;
        EXPECT_EQ(skipped, 0) << "round " << round;
        EXPECT_TRUE(hasRow(*after, RowKind::Alarm, 10)) << "round " << round;
        start();
    }

    // Unit 11 answered in an earlier run and has failed since; 12 is named
    // and never answered: both are listed after two seconds of polling.
    ASSERT_TRUE(waitFor([&] {
        const auto now = saved(skipped, error);
        return now && hasRow(*now, RowKind::NoAnswer, 11) && hasRow(*now, RowKind::NoAnswer, 12);
    })) << journal().toStdString();
    const QString events = journal();
    // A run killed before its session began restored nothing; the others each did.
    EXPECT_GE(events.count(QStringLiteral(" STATE-RESTORED line: ")), 1);
    EXPECT_TRUE(events.contains(QStringLiteral(" NO-ANSWER unit 11: last answer ")));
    EXPECT_TRUE(events.contains(QStringLiteral(" NO-ANSWER unit 12: no answer since the station started")));
}

}  // namespace
}  // namespace corvanta::e2e
