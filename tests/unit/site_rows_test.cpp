// The site bus says what the desk says: every Alarm Summary row under a
// name the site acknowledges it by, counts that match the rows, when a
// unit's state began and its last answer kept fresh without a flood, the
// recent events and lines within their bound, names a reload changed, and
// a status only once the station runs with its own range.
#include <gtest/gtest.h>

#include <regex>

#include "site/site_json.h"
#include "site_fixture.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

struct SiteRowsTest : SiteBusTest {
    // The alarm topics the outbox holds now, by row name, without the cleared ones.
    std::map<std::string, std::string> publishedRows() {
        std::map<std::string, std::string> rows;
        for (const std::string name : {"07", "07-silent", "03", "line-silent", "line-lost", "log", "polling-stopped",
                                       "polling-paused", "polling-stalled"}) {
            const std::string value = retained("alarm/" + name);
            if (value != "<none>" && !value.empty()) rows[name] = value;
        }
        return rows;
    }
    int summaryField(const std::string& key) {
        const std::string summary = retained("summary");
        const auto value = flatField(summary, key);
        return value ? std::stoi(std::string(*value)) : -1;
    }
    // As a connected client takes them: every message since the last look, retained ones included.
    void connect() { outbox.connected(); }
    void drain() {
        while (auto message = outbox.next()) ++sentCount[message->topic.substr(22)];
    }
    int sent(const std::string& topic) {
        drain();
        return std::exchange(sentCount[topic], 0);
    }
    std::map<std::string, int> sentCount;
};

TEST(SiteRowNames, EveryRowKindHasANameAndAKindAndTheNameFindsTheRowAgain) {
    struct Case {
        RowKind kind;
        int unit;
        std::string name, kind_;
    };
    const std::vector<Case> cases{
        {RowKind::Alarm, 7, "07", "alarm"},
        {RowKind::Alarm, 63, "63", "alarm"},
        {RowKind::NoAnswer, 0, "00-silent", "no-answer"},
        {RowKind::LineSilent, -1, "line-silent", "line-silent"},
        {RowKind::LineLost, -1, "line-lost", "line-lost"},
        {RowKind::LogNotWritable, -1, "log", "log"},
        {RowKind::PollingStopped, -1, "polling-stopped", "polling-stopped"},
        {RowKind::PollingPaused, -1, "polling-paused", "polling-paused"},
        {RowKind::PollingStalled, -1, "polling-stalled", "polling-stalled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(siteRowName(c.kind, c.unit), c.name);
        EXPECT_EQ(std::string(siteRowKind(c.kind)), c.kind_);
        RowKind kind{};
        int unit = -2;
        ASSERT_TRUE(siteRowOfName(c.name, kind, unit));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(unit, c.unit);
    }
    // What names no row: out of range, half a name, a kind with a unit, a near miss.
    for (const std::string name : {"64", "7", "007", "07-Silent", "64-silent", "line", "log-not-writable", "logs",
                                   "polling-stalled ", "", "-1", "07-silent-"}) {
        RowKind kind{};
        int unit = 0;
        EXPECT_FALSE(siteRowOfName(name, kind, unit)) << name;
    }
}

TEST_F(SiteRowsTest, TheStationsOwnRowsAreOnTheBusCountedAsAtTheDeskAndAcknowledgedFromTheSite) {
    reply(7, "\x1b[1aFire\r\n");
    supervisor.watchPolling();  // the port has been open
    supervisor.logWritable(false, "No space left on device");
    t.port.setOpen(false);
    supervisor.watchPolling();

    const auto rows = publishedRows();
    ASSERT_EQ(rows.count("log"), 1u) << retained("alarm/log");
    ASSERT_EQ(rows.count("polling-stopped"), 1u);
    EXPECT_TRUE(std::regex_search(rows.at("log"), std::regex(R"(^\{"row":"log","unit":null,"state":"active-unacknowledged",)"
                                                             R"("since":"[^"]+","text":"No space left on device\. Make )")))
        << rows.at("log");
    EXPECT_TRUE(rows.at("log").ends_with(R"("name":"","kind":"log"})")) << rows.at("log");
    EXPECT_TRUE(rows.at("polling-stopped").ends_with(R"("kind":"polling-stopped"})"));
    EXPECT_TRUE(rows.at("07").ends_with(R"("kind":"alarm"})"));
    // The summary counts the rows a subscriber can see: as many, no more.
    EXPECT_EQ(summaryField("active"), static_cast<int>(rows.size()));
    EXPECT_EQ(summaryField("toAcknowledge"), static_cast<int>(rows.size()));

    bus.carryOut(readSiteCommand("ack", R"({"row":"log","by":"ann"})", false, true));
    bus.carryOut(readSiteCommand("ack", R"({"row":"polling-stopped","by":"ann"})", false, true));
    EXPECT_NE(retained("alarm/log").find(R"("state":"active-acknowledged")"), std::string::npos) << retained("alarm/log");
    EXPECT_NE(retained("alarm/log").find(R"("acknowledgedBy":"ann")"), std::string::npos);
    EXPECT_EQ(summaryField("toAcknowledge"), 1);  // unit 07's alarm

    // The log writable again: its acknowledged row goes, from the desk and from the bus.
    supervisor.logWritable(true, "written again");
    EXPECT_EQ(retained("alarm/log"), "");
    EXPECT_EQ(publishedRows().size(), 2u);
    EXPECT_EQ(summaryField("active"), 2);
}

TEST_F(SiteRowsTest, AUnitTellsSinceWhenItsConditionHoldsAndItsLastAnswerAtMostEveryTenSeconds) {
    t.clock.monotonic += 1h;  // a clock that has run a while, as a real one has
    reply(7, "ok\r\n");
    EXPECT_NE(retained("unit/07/state").find(R"("since":"2007-08-22T10:30:00+01:00")"), std::string::npos)
        << retained("unit/07/state");
    connect();
    sent("unit/07/state");
    // 25 s of answers, one a second: the state goes again at 10 s and at 20 s only.
    for (int second = 1; second <= 25; ++second) {
        t.clock.monotonic += 1s;
        t.clock.time.second = second;
        reply(7, "");
        drain();
    }
    const std::string state = retained("unit/07/state");
    EXPECT_EQ(sent("unit/07/state"), 2);
    EXPECT_NE(state.find(R"("lastAnswer":"2007-08-22T10:30:20+01:00")"), std::string::npos) << state;
    // The condition is the same as at the first answer: its since stays.
    EXPECT_NE(state.find(R"("since":"2007-08-22T10:30:00+01:00")"), std::string::npos) << state;

    // A unit that did not answer meanwhile is not sent again; a change of
    // condition goes at once and starts a new since.
    reply(3, "ok\r\n");
    sent("unit/03/state");
    t.clock.monotonic += 11s;
    t.clock.time.minute = 31;
    reply(7, "\x1b[1aFire\r\n");
    EXPECT_EQ(sent("unit/03/state"), 0);
    EXPECT_NE(retained("unit/07/state").find(R"("since":"2007-08-22T10:31:25+01:00")"), std::string::npos)
        << retained("unit/07/state");
}

TEST_F(SiteRowsTest, RecentHoldsTheLastEventsAndLinesWithinItsBoundAndGoesAtMostEveryFiveSeconds) {
    bus.tick();
    EXPECT_EQ(retained("recent"), "<none>");  // nothing happened yet: nothing to tell
    for (int i = 0; i < 120; ++i) reply(3, "line " + std::to_string(i) + "\r\n");
    // Straight to the bus, as the journal hands them over: the journal's own folding is not what is tried here.
    for (int i = 0; i < 60; ++i) bus.write({t.clock.now(), "TEST", -1, "event " + std::to_string(i)});
    bus.tick();
    std::string recent = retained("recent");
    ASSERT_TRUE(recent.starts_with(R"({"events":[{"seq":)")) << recent.substr(0, 200);
    // The newest 50 events and 100 lines, oldest first, each as on its own topic.
    EXPECT_EQ(std::regex_search(recent, std::regex(R"("text":"event 9")")), false);
    EXPECT_NE(recent.find(R"("event":"TEST","unit":null,"text":"event 10"})"), std::string::npos);
    EXPECT_TRUE(recent.find(R"("text":"event 10")") < recent.find(R"("text":"event 59")"));
    EXPECT_EQ(recent.find(R"("text":"line 19")"), std::string::npos);
    EXPECT_NE(recent.find(R"({"unit":3,"text":"line 20","time":"2007-08-22T10:30:00+01:00"})"), std::string::npos);
    EXPECT_TRUE(recent.ends_with(R"({"unit":3,"text":"line 119","time":"2007-08-22T10:30:00+01:00"}]})"));

    // A change within 5 s waits for the next tick after them; none after it sends nothing.
    bus.write({t.clock.now(), "TEST", -1, "later"});
    t.clock.monotonic += 4s;
    bus.tick();
    EXPECT_EQ(retained("recent"), recent);
    t.clock.monotonic += 1s;
    bus.tick();
    recent = retained("recent");
    EXPECT_NE(recent.find(R"("text":"later")"), std::string::npos);
    connect();
    sent("recent");
    t.clock.monotonic += 10s;
    bus.tick();
    EXPECT_EQ(sent("recent"), 0);
    // At the end what changed goes at once.
    bus.write({t.clock.now(), "STATION-STOP", -1, "SIGTERM"});
    bus.tick(true);
    EXPECT_NE(retained("recent").find(R"("text":"SIGTERM")"), std::string::npos);

    // Lines as long as a unit may send: the newest that fit 64 KiB, never more.
    const std::string longLine(2000, '\xe9');
    for (int i = 0; i < 100; ++i) reply(4, longLine + "\r\n");
    t.clock.monotonic += 5s;
    bus.tick();
    recent = retained("recent");
    EXPECT_LE(recent.size(), SiteBus::kRecentBytes);
    EXPECT_TRUE(recent.ends_with("\"}]}"));
    EXPECT_NE(recent.find(R"("text":"later")"), std::string::npos);  // the events keep their share
}

TEST_F(SiteRowsTest, AReloadThatRenamesAUnitRepublishesItsStateAndRowsAndNothingElse) {
    reply(7, "\x1b[1aFire\r\n");
    reply(3, "ok\r\n");
    connect();
    drain();
    sentCount.clear();
    UnitNames names{};
    names[7] = "Boiler room";
    names[12] = "Not heard of";
    supervisor.setUnitNames(names);
    EXPECT_NE(retained("unit/07/state").find(R"("name":"Boiler room")"), std::string::npos);
    EXPECT_NE(retained("alarm/07").find(R"("name":"Boiler room")"), std::string::npos);
    drain();
    const std::map<std::string, int> expected{{"alarm/07", 1}, {"unit/07/state", 1}};
    EXPECT_EQ(sentCount, expected);
}

TEST(SiteStatusReading, WhoHoldsTheNameIsReadAndWhatCouldMisleadTheJournalIsNot) {
    const auto holder = readSiteStatus(R"({"online":true,"since":"2026-12-14T09:00:00+01:00","version":"2.3",)"
                                       R"("port":"Com 1","range":"00-63","run":"0123abcd","host":"cab-3","pid":4242})");
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->since, "2026-12-14T09:00:00+01:00");
    EXPECT_EQ(holder->host, "cab-3");
    EXPECT_EQ(holder->port, "Com 1");
    EXPECT_EQ(holder->pid, 4242);
    EXPECT_FALSE(holder->clean);
    // An older station's status has none of them; a port of null is none.
    const auto older = readSiteStatus(R"({"online":true,"port":null,"run":"0123abcd"})");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->host, "");
    EXPECT_EQ(older->port, "");
    EXPECT_EQ(older->pid, 0);
    // A host with a line break or an escape is not taken as a host.
    for (const std::string payload : {R"({"online":true,"run":"a","host":"x\nSTATION-STOP"})",
                                      "{\"online\":true,\"run\":\"a\",\"host\":\"x\ny\"}"}) {
        const auto status = readSiteStatus(payload);
        ASSERT_TRUE(status) << payload;
        EXPECT_EQ(status->host, "") << payload;
    }
    // A run the journal would be fed lines through is no status.
    EXPECT_FALSE(readSiteStatus("{\"online\":true,\"run\":\"a\nb\"}"));
}

TEST(SiteStatusTiming, AStationPublishesItsStatusOnlyOnceItRunsWithItsOwnRangeAndSaysWhyItStopped) {
    testing::TestStation t;
    SiteOutbox outbox;
    Station station{t.port, t.pollTimer, t.watchdog, t.settleWait, t.clock, t.shell, t.beeper, t.temp.path() / "Logfiles"};
    Supervisor supervisor{station, nullptr};
    SiteBus bus{outbox, "corvanta/v1/plant/st1/", "run-1", "2.3", [](const LocalDateTime&) { return 60; }};
    bus.setIdentity("cabinet-3", 4242);
    initialiseSession(station);
    createLogFolders(station);
    bus.attach(station, supervisor);
    const std::string topic = "corvanta/v1/plant/st1/status";
    // As a headless station starts: the session first, the range and the port after.
    station.events.sessionShown();
    EXPECT_EQ(outbox.retained(topic), std::nullopt);
    station.state.portNumber = 2;
    station.state.range64 = true;
    station.state.settingsConfirmed = true;
    station.events.sessionShown();
    EXPECT_EQ(outbox.retained(topic).value_or("<none>"),
              R"({"online":true,"since":"2007-08-22T10:30:00+01:00","version":"2.3","port":"Com 2","range":"00-63",)"
              R"("run":"run-1","host":"cabinet-3","pid":4242})");
    // The settings dialog opened again: what the site was told stays.
    station.state.settingsConfirmed = false;
    station.events.sessionShown();
    EXPECT_NE(outbox.retained(topic).value_or("").find(R"("range":"00-63")"), std::string::npos);

    EXPECT_EQ(bus.cleanOfflineStatus(),
              R"({"online":false,"clean":true,"reason":"stopped","since":"2007-08-22T10:30:00+01:00"})");
    t.clock.time.minute = 45;
    supervisor.noteStationEvent("STATION-STOP", "SIGTERM \"from systemd\"");
    EXPECT_EQ(bus.cleanOfflineStatus(), R"({"online":false,"clean":true,"reason":"SIGTERM \"from systemd\"",)"
                                        R"("since":"2007-08-22T10:45:00+01:00"})");
    const auto read = readSiteStatus(bus.cleanOfflineStatus());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->online);
    EXPECT_TRUE(read->clean);
    bus.detach();
}

}  // namespace
}  // namespace corvanta
