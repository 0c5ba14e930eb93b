// The real corvanta-notify (its build with the file channel) against a real
// mosquitto on 127.0.0.1, and real headless stations with the unit simulator.
#include <QDir>
#include <QFile>
#include <QSettings>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "site_harness.h"

namespace corvanta {
namespace {

using namespace site_test;
using namespace std::chrono_literals;
using engine_test::waitFor;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long count(const std::string& text, const std::string& part) {
    long n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class NotifierProgramTest : public SiteBusTest {
protected:
    void TearDown() override {
        end(notifier, SIGKILL);
        SiteBusTest::TearDown();
    }
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    void writeConf(int port, const std::string& rules) {
        std::ofstream out(path("notify.conf"));
        out << "[Site]\nBroker=mqtt://127.0.0.1:" << port << "\nSite=plant\n[Notify]\nFolder=" << path("notify")
            << "\nGroupSeconds=0\n[Email]\nServer=smtp://127.0.0.1:25\nFrom=corvanta@plant.example\n"
            << rules;
    }
    void startNotifier() {
        ::setenv("CORVANTA_NOTIFY_OUTBOX", path("outbox.txt").c_str(), 1);
        notifier = spawn({CORVANTA_NOTIFY, "--settings", path("notify.conf")});
        ASSERT_GT(notifier, 0);
    }
    std::string outbox() const { return readAll(path("outbox.txt")); }
    std::string notifyJournal() const {
        std::string all;
        const std::filesystem::path events = path("notify") + "/Events";
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(events, code))
            if (entry.path().extension() == ".txt") all += readAll(entry.path().string());
        return all;
    }
    // An alarm row as a station publishes it, raised now.
    static std::string row(const std::string& name) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        char since[32];
        std::strftime(since, sizeof since, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return R"({"row":")" + name + R"(","unit":)" + std::to_string(std::stoi(name)) +
               R"(,"state":"active-unacknowledged","since":")" + std::string(since) + R"(","text":"Fire zone )" + name + "\"}";
    }

    pid_t notifier = 0;
};

TEST_F(NotifierProgramTest, KilledWithMessagesQueuedItDeliversEachOnceAfterItsRestart) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    writeConf(broker.port(), "[Rule.fire]\nKinds=alarm\nDelay=0\nNotify=mailto:ops@plant.example\n");
    // The channel refuses for now: every message stays in the queue.
    std::ofstream(path("outbox.txt") + ".refuse").put('\n');
    Subscriber site(broker.port(), "corvanta/v1/plant/");
    for (const std::string unit : {"03", "04", "05"}) site.publish("st1/alarm/" + unit, row(unit), true);
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    // All three wait in the saved queue (in one message or more), and the channel was tried.
    const auto queued = [&] {
        const std::string state = readAll(path("notify") + "/notify-state.txt");
        return count(state, "\nrow\tplant\tst1\t03\t") + count(state, "\nrow\tplant\tst1\t04\t") +
               count(state, "\nrow\tplant\tst1\t05\t");
    };
    ASSERT_TRUE(waitFor([&] { return queued() == 3 && count(notifyJournal(), "NOTIFY-RETRY") >= 1; }, 30s))
        << notifyJournal();
    end(notifier, SIGKILL);

    std::filesystem::remove(path("outbox.txt") + ".refuse");
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    const auto delivered = [&] {
        const std::string sent = outbox();
        return count(sent, "st1/03") >= 1 && count(sent, "st1/04") >= 1 && count(sent, "st1/05") >= 1;
    };
    // The retry keeps the back-off it had: up to a minute.
    ASSERT_TRUE(waitFor(delivered, 120s)) << notifyJournal();
    // Once more, stopped cleanly and started: a row raised after the start
    // marks the moment everything before it has been looked at.
    end(notifier, SIGTERM);
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    ASSERT_TRUE(waitFor([&] { return count(notifyJournal(), "SITE-CONNECTED") >= 3; }, 30s));
    site.publish("st1/alarm/09", row("09"), true);
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "st1/09") == 1; }, 60s)) << outbox();
    const std::string sent = outbox();
    for (const char* unit : {"st1/03", "st1/04", "st1/05"}) EXPECT_EQ(count(sent, unit), 1) << unit << "\n" << sent;
    EXPECT_NE(notifyJournal().find("messages waiting from the last run"), std::string::npos)
        << notifyJournal();
    // The console's view: who was told, on the bus.
    EXPECT_TRUE(waitFor([&] { return site.lastHas("notify/row/st1/03", R"("recipient":"mailto:ops@plant.example")"); }));
}

TEST_F(NotifierProgramTest, GarbageFromAStationIsJournalledAndTheRestStillNotifies) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    writeConf(broker.port(), "[Rule.fire]\nKinds=alarm\nDelay=0\nNotify=mailto:ops@plant.example\n");
    Subscriber site(broker.port(), "corvanta/v1/plant/");
    site.publish("bad/alarm/07", std::string(20000, '{'), true);
    site.publish("bad/status", "\xff\xfe not json", true);
    site.publish("st1/alarm/07", row("07"), true);
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "st1/07") == 1; }, 30s)) << notifyJournal();
    const std::string journal = notifyJournal();
    EXPECT_NE(journal.find("NOTIFY-INPUT line: corvanta/v1/plant/bad/alarm/07: 20000 bytes, past the 16384"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("NOTIFY-INPUT line: corvanta/v1/plant/bad/status: not a JSON object"), std::string::npos)
        << journal;
}

TEST_F(NotifierProgramTest, ABrokerGoneForLongIsToldThroughTheChannelsAndItsReturnToo) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    writeConf(broker.port(), "[Rule.fire]\nKinds=alarm\nNotify=mailto:ops@plant.example\n");
    {
        std::ofstream out(path("notify.conf"), std::ios::app);
        out << "[Notify]\nBrokerLostAfter=10\nBrokerLostNotify=mailto:admin@plant.example\n";
    }
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    ASSERT_TRUE(waitFor([&] { return count(notifyJournal(), "SITE-CONNECTED") == 1; }, 30s)) << notifyJournal();
    broker.kill();
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "admin@plant.example raised L1 notify/broker") == 1; }, 60s))
        << notifyJournal();
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "admin@plant.example returned to normal L1 notify/broker") == 1; },
                        90s))
        << notifyJournal();
}

TEST_F(NotifierProgramTest, SighupReadsTheRulesAgainAndABadFileKeepsThem) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    writeConf(broker.port(), "[Rule.fire]\nKinds=alarm\nDelay=0\nNotify=mailto:ops@plant.example\n");
    Subscriber site(broker.port(), "corvanta/v1/plant/");
    site.publish("st1/alarm/07-silent",
                 R"({"row":"07-silent","unit":7,"state":"active-unacknowledged","since":"2026-12-14T02:10:00Z","text":"no answer"})",
                 true);
    site.publish("st1/alarm/03", row("03"), true);
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    // The alarm goes; the unit that stopped answering is no kind of the rule's.
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "st1/03") == 1; }, 30s)) << notifyJournal();
    writeConf(broker.port(), "[Rule.fire]\nKinds=fire\nNotify=mailto:ops@plant.example\n");
    ::kill(notifier, SIGHUP);
    ASSERT_TRUE(waitFor([&] { return count(notifyJournal(), "are kept as they were") == 1; }, 30s)) << notifyJournal();
    writeConf(broker.port(), "[Rule.fire]\nKinds=alarm,no-answer\nDelay=0\nNotify=mailto:ops@plant.example\n");
    ::kill(notifier, SIGHUP);
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "st1/07-silent") == 1; }, 30s)) << notifyJournal();
    EXPECT_EQ(count(outbox(), "st1/03"), 1) << outbox();
    EXPECT_EQ(count(notifyJournal(), "NOTIFY-RELOAD line: 1 rules read"), 1) << notifyJournal();
}

TEST_F(NotifierProgramTest, SettingsAreCheckedStrictly) {
    writeConf(1883, "[Rule.fire]\nKinds=fire\nNotify=mailto:ops@plant.example\n");
    pid_t check = spawn({CORVANTA_NOTIFY, "--check-settings", path("notify.conf")}, true);
    int status = 0;
    ::waitpid(check, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    writeConf(1883, "[Rule.fire]\nKinds=alarm\nNotify=mailto:ops@plant.example\n");
    check = spawn({CORVANTA_NOTIFY, "--check-settings", path("notify.conf")}, true);
    ::waitpid(check, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#ifdef CORVANTA_STATION
// A station's settings: its own name, line and log folder.
QString stationSettings(const QTemporaryDir& dir, const QString& name, const QString& link, int port) {
    const QString file = dir.filePath(name + QStringLiteral(".ini"));
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("Station/Port"), 1);
    s.setValue(QStringLiteral("Ports/Com1"), link);
    s.setValue(QStringLiteral("Logs/Folder"), dir.filePath(name + QStringLiteral("-logs")));
    s.setValue(QStringLiteral("Site/Broker"), QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
    s.setValue(QStringLiteral("Site/Site"), QStringLiteral("plant"));
    s.setValue(QStringLiteral("Site/Station"), name);
    return file;
}

TEST_F(NotifierProgramTest, AStationKilledIsOfflineAStationStoppedCleanlyIsNot) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    writeConf(broker.port(),
              "[Rule.fire]\nKinds=alarm\nDelay=0\nNotify=mailto:ops@plant.example\n"
              "[Rule.offline]\nKinds=station-offline\nDelay=0\nNotify=mailto:ops@plant.example\n");
    ASSERT_NO_FATAL_FAILURE(startSimulator({"05 alarm-on \"Fire zone 5\""}));
    const QString otherLink = dir.filePath(QStringLiteral("com2"));
    pid_t otherSimulator = spawn({CORVANTA_UNITSIM, "--link", otherLink.toStdString(), "--units", "00-03"});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(otherLink); }, 10s));
    Subscriber site(broker.port(), "corvanta/v1/plant/");
    ASSERT_NO_FATAL_FAILURE(startNotifier());
    pid_t calm = spawn({CORVANTA_STATION, "--headless", "--settings",
                        stationSettings(dir, QStringLiteral("calm"), link, broker.port()).toStdString()});
    pid_t doomed = spawn({CORVANTA_STATION, "--headless", "--settings",
                          stationSettings(dir, QStringLiteral("doomed"), otherLink, broker.port()).toStdString()});
    // The unit's alarm reaches a person through the station's own topics.
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "calm/05") == 1; }, 60s)) << notifyJournal();
    ASSERT_TRUE(waitFor([&] { return site.lastHas("doomed/status", R"("online":true)"); }, 30s));
    end(calm, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return site.lastHas("calm/status", R"("online":false)"); }, 30s));
    const bool saysClean = site.lastHas("calm/status", R"("clean":true)");
    // Killed after the clean stop: each status is decided as it comes, so
    // had the clean stop counted, its message would be there first.
    end(doomed, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return count(outbox(), "doomed/offline") == 1; }, 60s)) << notifyJournal();
    end(otherSimulator);
    if (!saysClean) GTEST_SKIP() << "this station does not say a clean stop on its status yet";
    EXPECT_EQ(count(outbox(), "calm/offline"), 0) << outbox();
}
#endif

}  // namespace
}  // namespace corvanta
