// One publisher per station name, with the real program: a copy started
// under a name another run holds publishes nothing there and leaves the
// holder's rows and units as they are, before and after it stops; it takes
// the name once the holder is gone; and a station started again while its
// hung run still reads online takes its name at once.
#include "site_harness.h"
#include "site/site_bus.h"

namespace corvanta {
namespace {

using namespace site_test;
using namespace std::chrono_literals;
using engine_test::waitFor;

#ifdef CORVANTA_STATION
class SiteConflictTest : public SiteTruthTest {
protected:
    // What a dashboard that subscribes now is given: the retained topics
    // under the station's prefix, the changing recent topic and other
    // stations' conflict topics left out. A message of the test's own,
    // sent after the subscription, comes after everything retained.
    std::map<std::string, std::string> retainedNow(int port) {
        Subscriber view(port);
        const std::string marker = "marker " + std::to_string(++markers_);
        view.publish("test/marker", marker);
        waitFor([&] { return view.last("test/marker") == marker; });
        std::map<std::string, std::string> state;
        for (const auto& m : view.messages()) {
            const std::string under = m.topic.substr(kPrefix.size());
            if (!m.retained || m.payload.empty() || under == "recent" || under.starts_with("conflict/")) continue;
            state[under] = m.payload;
        }
        return state;
    }
    // Once two looks agree: what a station holds after its last change.
    std::map<std::string, std::string> settled(int port) {
        std::map<std::string, std::string> last = retainedNow(port), now;
        waitFor([&] {
            now = retainedNow(port);
            return std::exchange(last, now) == now;
        });
        return now;
    }
    static std::string field(const std::string& payload, const char* key) {
        return std::string(flatField(payload, key).value_or(""));
    }
    // A second station's settings: the same site and name on a line and log folder of its own.
    void writeCopy(OtherStation& copy, int brokerPort, int comPort) {
        copy.link = dir.filePath(QStringLiteral("com%1-copy").arg(comPort));
        copy.logs = dir.filePath(QStringLiteral("logs-copy"));
        copy.simulator = spawn({CORVANTA_UNITSIM, "--link", copy.link.toStdString(), "--units", "00-09"});
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(copy.link); }, 10s));
        copy.settings = dir.filePath(QStringLiteral("copy.ini"));
        writeSettings(copy.settings, brokerPort, {});
        QSettings settings(copy.settings, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Station/Port"), comPort);
        settings.setValue(QStringLiteral("Ports/Com%1").arg(comPort), copy.link);
        settings.setValue(QStringLiteral("Logs/Folder"), copy.logs);
    }
    int markers_ = 0;
};

TEST_F(SiteConflictTest, ACopyUnderTheSameNameIsRefusedAndTheHoldersRowsAndUnitsStayAsTheyWere) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    // The holder's line: a standing fire alarm on 03, 05 silent, then the line unplugged for good.
    link = dir.filePath(QStringLiteral("com1"));
    simulator = spawn({CORVANTA_UNITSIM, "--link", link.toStdString(), "--units", "00-09", "--unplug-for", "3600000",
                       "-e", "03 alarm-on \"Fire zone 3\"", "-e", "05 wait 1", "-e", "05 stop"});
    ASSERT_GT(simulator, 0);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, 10s));
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), {});
    Subscriber site(broker.port());
    pid_t holder = startHeadless(path);
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(waitFor([&] {
        return site.lastHas("alarm/03", "Fire zone 3") && site.lastHas("alarm/05-silent", "active-unacknowledged");
    })) << site.last("alarm/03") << "\n" << site.last("alarm/05-silent");
    ::kill(simulator, SIGUSR1);
    ASSERT_TRUE(waitFor([&] { return site.lastHas("alarm/line-lost", "active-unacknowledged"); }));
    const std::string holderRun = field(site.last("status"), "run");
    ASSERT_EQ(holderRun.size(), 16u) << site.last("status");
    const auto before = settled(broker.port());
    for (const std::string topic : {"status", "summary", "alarm/03", "alarm/05-silent", "alarm/line-lost",
                                    "unit/03/state", "unit/05/state"})
        EXPECT_EQ(before.count(topic), 1u) << topic;

    // The copy: the same name from a copied settings file, on Com 2.
    OtherStation copy;
    ASSERT_NO_FATAL_FAILURE(writeCopy(copy, broker.port(), 2));
    pid_t second = startHeadless(copy.settings);
    ASSERT_GT(second, 0);
    std::string copyRun;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& m : site.messages())
            if (m.topic.starts_with(kPrefix + "conflict/") && !m.payload.empty())
                copyRun = m.topic.substr(m.topic.rfind('/') + 1);
        return !copyRun.empty();
    }));
    const std::string conflict = site.last("conflict/" + copyRun);
    EXPECT_EQ(field(conflict, "run"), copyRun);
    EXPECT_EQ(field(conflict, "holderRun"), holderRun);
    EXPECT_EQ(field(conflict, "port"), "Com 2");
    EXPECT_EQ(field(conflict, "pid"), std::to_string(second));
    EXPECT_EQ(field(conflict, "host"), hostName());
    EXPECT_TRUE(waitFor([&] { return count(journalIn(copy.logs), "SITE-CONFLICT") == 1; })) << journalIn(copy.logs);
    const std::string copyJournal = journalIn(copy.logs);
    EXPECT_NE(copyJournal.find("plant/st1 is held by another station: run " + holderRun + " on " + hostName() +
                               ", Com 1, pid " + std::to_string(holder) + ", online since "),
              std::string::npos)
        << copyJournal;
    EXPECT_TRUE(waitFor([&] {
        return journal().find("another station wants to publish as plant/st1: run " + copyRun + " on " + hostName() +
                              ", Com 2") != std::string::npos;
    })) << journal();
    EXPECT_EQ(retainedNow(broker.port()), before);

    // The copy ends: its conflict topic goes, and nothing of it is left or was ever said as the holder's.
    end(second);
    ASSERT_TRUE(waitFor([&] { return site.last("conflict/" + copyRun).empty(); })) << site.last("conflict/" + copyRun);
    EXPECT_EQ(retainedNow(broker.port()), before);
    for (const auto& m : site.messages()) {
        if (m.topic == kPrefix + "conflict/" + copyRun || m.topic == kPrefix + "test/marker") continue;
        // The holder's own events may name it; none is the copy's.
        EXPECT_EQ(m.payload.find(R"("run":")" + copyRun + '"'), std::string::npos) << m.topic << " " << m.payload;
        EXPECT_EQ(m.payload.find("STATION-STOP"), std::string::npos) << m.topic << " " << m.payload;
    }

    // Started again, and the holder stops: the name is the copy's once the holder is offline.
    second = startHeadless(copy.settings);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(waitFor([&] { return count(journalIn(copy.logs), "SITE-CONFLICT") == 2; })) << journalIn(copy.logs);
    end(holder);
    ASSERT_TRUE(waitFor([&] {
        const std::string status = site.last("status");
        return status.find(R"("online":true)") != std::string::npos && field(status, "run") != holderRun &&
               field(status, "port") == "Com 2";
    })) << site.last("status");
    // The holder's rows were an earlier run's of this name: cleared; the copy's line answers.
    EXPECT_TRUE(waitFor([&] {
        return site.last("alarm/03").empty() && site.last("alarm/line-lost").empty() &&
               site.lastHas("unit/03/state", R"("alarm":false)");
    })) << site.last("alarm/03") << "\n" << site.last("unit/03/state");
    EXPECT_TRUE(waitFor([&] { return journalIn(copy.logs).find("is free again") != std::string::npos; }));
    end(second);
}

TEST_F(SiteConflictTest, AStationStartedAgainWhileItsHungRunStillReadsOnlineTakesItsNameAtOnce) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), {});
    Subscriber site(broker.port());
    pid_t hung = startHeadless(path);
    ASSERT_GT(hung, 0);
    ASSERT_TRUE(waitFor([&] { return site.lastHas("status", R"("online":true)"); }));
    const std::string hungRun = field(site.last("status"), "run");
    // Hung with its connection open: the broker still counts it online.
    ::kill(hung, SIGSTOP);

    // The same station on the same line (its own log folder: the hung run holds the first).
    const QString again = dir.filePath(QStringLiteral("again.ini"));
    writeSettings(again, broker.port(), {});
    QSettings(again, QSettings::IniFormat).setValue(QStringLiteral("Logs/Folder"), dir.filePath(QStringLiteral("logs-again")));
    pid_t station = startHeadless(again);
    ASSERT_GT(station, 0);
    ASSERT_TRUE(waitFor([&] {
        const std::string status = site.last("status");
        return status.find(R"("online":true)") != std::string::npos && field(status, "run") != hungRun;
    })) << site.last("status");
    // Taken over at its connect, not after the keepalive: the new run was never refused.
    EXPECT_TRUE(site.anyHas("status", R"({"online":false})"));
    EXPECT_EQ(journalIn(dir.filePath(QStringLiteral("logs-again"))).find("SITE-CONFLICT"), std::string::npos);
    end(hung, SIGKILL);
    end(station);
}
#endif

}  // namespace
}  // namespace corvanta
