// What the broker holds for a station is what the station holds: rows and
// units an earlier run left are cleared at the connect, and two stations
// publishing under one name say so instead of knocking each other off.
#include "site_harness.h"

namespace corvanta {
namespace {

using namespace site_test;
using namespace std::chrono_literals;
using engine_test::waitFor;

// Every test here runs the real program without windows beside the engine.
#ifdef CORVANTA_STATION
TEST_F(SiteTruthTest, AStationStartedAfterACrashClearsTheRowsAndUnitsItsEarlierRunLeft) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({"05 alarm-on \"Fire zone 5\""}));
    // What a killed station leaves: its rows and a unit of a larger range.
    {
        Subscriber crashed(broker.port());
        for (const std::string topic : {"alarm/07-silent", "alarm/line-lost", "alarm/05", "unit/40/state"})
            crashed.publish(topic, R"({"left":"by an earlier run"})", true);
        // Its status says online: the broker restarted after the crash and never sent its will.
        crashed.publish("status", R"({"online":true,"run":"0000000000000001","host":")" + hostName() +
                                      R"(","pid":)" + std::to_string(deadPid()) + "}",
                        true);
        ASSERT_TRUE(waitFor([&] { return crashed.last("unit/40/state") != "<none>"; }));
    }
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), {});
    Subscriber site(broker.port());
    pid_t station = startHeadless(path);
    ASSERT_GT(station, 0);
    // The station's own row for unit 05 replaces the old one; the rest go.
    ASSERT_TRUE(waitFor([&] {
        return site.lastHas("alarm/05", "Fire zone 5") && site.last("alarm/07-silent").empty() &&
               site.last("alarm/line-lost").empty() && site.last("unit/40/state").empty();
    })) << "alarm/07-silent " << site.last("alarm/07-silent") << "\nunit/40/state " << site.last("unit/40/state");

    Subscriber late(broker.port());
    ASSERT_TRUE(waitFor([&] { return late.lastHas("alarm/05", "Fire zone 5") && late.last("summary") != "<none>"; }));
    std::this_thread::sleep_for(300ms);  // whatever else the broker keeps has come by now
    for (const std::string topic : {"alarm/07-silent", "alarm/line-lost", "unit/40/state"})
        EXPECT_EQ(late.last(topic), "<none>") << topic;
    EXPECT_TRUE(late.lastHas("summary", R"("active":1,"toAcknowledge":1,"silent":0,"polling":true})"))
        << late.last("summary");
    // An earlier run's status was the broker's, not another station's.
    EXPECT_EQ(journalIn(dir.filePath(QStringLiteral("logs"))).find("SITE-CONFLICT"), std::string::npos);
    end(station);
}

TEST_F(SiteTruthTest, AKilledStationStartedAgainPublishesTheRowsItHoldsAndAnAcknowledgementFindsThem) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({"07 wait 1", "07 stop"}));
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), QStringLiteral("AcceptCommands=true"));
    Subscriber site(broker.port());
    pid_t station = startHeadless(path);
    ASSERT_GT(station, 0);
    ASSERT_TRUE(waitFor([&] { return site.lastHas("alarm/07-silent", "active-unacknowledged"); }));
    end(station, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return site.last("status") == R"({"online":false})"; }));

    // Unit 07 answers again, and the station starts again: the row it kept
    // says the unit came back, and the site may acknowledge it.
    end(simulator);
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    station = startHeadless(path);
    ASSERT_GT(station, 0);
    ASSERT_TRUE(waitFor([&] { return site.lastHas("unit/07/state", R"("silent":false)"); }));
    ASSERT_TRUE(waitFor([&] { return !site.lastHas("alarm/07-silent", "active-unacknowledged"); }))
        << site.last("alarm/07-silent");
    site.publish("cmd/ack", R"({"row":"07-silent","by":"ann","id":"k1"})");
    ASSERT_TRUE(waitFor([&] { return site.lastHas("cmd/result", R"("id":"k1")"); }));
    EXPECT_TRUE(site.lastHas("cmd/result", R"("ok":true)")) << site.last("cmd/result");
    ASSERT_TRUE(waitFor([&] { return site.last("alarm/07-silent").empty(); })) << site.last("alarm/07-silent");
    // A dashboard that starts now finds no trace of it.
    Subscriber late(broker.port());
    ASSERT_TRUE(waitFor([&] { return late.lastHas("status", R"("online":true)"); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(late.last("alarm/07-silent"), "<none>");
    end(station);
}

TEST_F(SiteTruthTest, TwoStationsUnderOneNameAndPortSaySoInsteadOfKnockingEachOtherOff) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    configure(broker.port());
    Subscriber site(broker.port());
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    ASSERT_TRUE(panelShows(engine, "Site: connected"));
    // It holds the name once its status is on the broker.
    ASSERT_TRUE(waitFor([&] { return site.lastHas("status", R"("online":true)"); }));

    // The same site, station name and port, on a line of its own.
    OtherStation other;
    other.link = dir.filePath(QStringLiteral("com1-other"));
    other.logs = dir.filePath(QStringLiteral("logs-other"));
    other.simulator = spawn({CORVANTA_UNITSIM, "--link", other.link.toStdString(), "--units", "00-09"});
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(other.link); }, 10s));
    other.settings = dir.filePath(QStringLiteral("other.ini"));
    {
        QSettings settings(other.settings, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Station/Port"), 1);
        settings.setValue(QStringLiteral("Ports/Com1"), other.link);
        settings.setValue(QStringLiteral("Logs/Folder"), other.logs);
        settings.setValue(QStringLiteral("Site/Broker"), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));
        settings.setValue(QStringLiteral("Site/Site"), QStringLiteral("plant"));
        settings.setValue(QStringLiteral("Site/Station"), QStringLiteral("st1"));
    }
    pid_t second = startHeadless(other.settings);
    ASSERT_GT(second, 0);

    // The copy publishes nothing under the name; each says so once, on
    // the panel and in its journal.
    EXPECT_TRUE(panelShows(engine, "Site: another station wants to publish as plant/st1"));
    EXPECT_TRUE(waitFor([&] { return journalIn(other.logs).find("plant/st1 is held by another station") != std::string::npos; }))
        << journalIn(other.logs);
    // Both stay connected from then on: the copy's one connect again for its other will, then quiet.
    const long before = count(journal(), "SITE-CONNECTED") + count(journalIn(other.logs), "SITE-CONNECTED");
    std::this_thread::sleep_for(4s);
    const std::string ours = journal();
    const std::string theirs = journalIn(other.logs);
    EXPECT_EQ(count(ours, "SITE-CONNECTED") + count(theirs, "SITE-CONNECTED"), before) << ours << theirs;
    EXPECT_LE(before, 5) << ours << theirs;
    EXPECT_EQ(count(ours, "SITE-CONFLICT"), 1) << ours;
    EXPECT_NE(ours.find("SITE-CONFLICT line: another station wants to publish as plant/st1: run "), std::string::npos) << ours;
    EXPECT_EQ(count(theirs, "SITE-CONFLICT"), 1) << theirs;
    end(second);
}
TEST_F(SiteTruthTest, SighupRenamesUnitsOnTheBusAndNamesTheChangesThatNeedARestartWithoutApplyingThem) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({"03 alarm-on \"Fire zone 3\""}));
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), {});
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("Units/03"), QStringLiteral("Boiler east"));
    Subscriber site(broker.port());
    pid_t station = startHeadless(path);
    ASSERT_GT(station, 0);
    ASSERT_TRUE(waitFor([&] {
        return site.lastHas("alarm/03", R"("name":"Boiler east")") && site.lastHas("unit/03/state", R"("name":"Boiler east")") &&
               site.lastHas("unit/04/state", R"("name":"")");
    })) << site.last("alarm/03");
    const std::string status = site.last("status");

    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Units/03"), QStringLiteral("Boiler west"));
        settings.setValue(QStringLiteral("Station/Range"), QStringLiteral("64"));
        settings.setValue(QStringLiteral("Site/Station"), QStringLiteral("st2"));
        // A silence the 64 units' cycle can keep, so that the reload is not refused for it.
        settings.setValue(QStringLiteral("Supervision/SilentAfterSeconds"), 20);
    }
    ::kill(station, SIGHUP);
    ASSERT_TRUE(waitFor([&] { return journal().find("STATION-RELOAD") != std::string::npos; })) << journal();
    const std::string events = journal();
    EXPECT_NE(events.find("[Site] not reconnected: a new [Site] Site or Station needs a restart; not applied, they "
                          "need a restart: [Site] Station=st2 (in force: st1); [Station] Range=64 (in force: the default)"),
              std::string::npos)
        << events;
    // The names are applied, on the bus too; the rest stays as it was in force.
    EXPECT_TRUE(waitFor([&] {
        return site.lastHas("alarm/03", R"("name":"Boiler west")") && site.lastHas("unit/03/state", R"("name":"Boiler west")");
    })) << site.last("alarm/03") << "\n" << site.last("unit/03/state");
    EXPECT_EQ(site.last("status"), status);
    EXPECT_TRUE(site.lastHas("unit/04/state", R"("name":"")"));
    end(station);
}
#endif

}  // namespace
}  // namespace corvanta
