// The site bus's Qt-free side: JSON texts, commands, broker addresses, the
// bounded outbox, and the topics a scenario of alarms and lines makes.
#include <gtest/gtest.h>

#include "site/site_bus.h"
#include "site/utf8_text.h"
#include "site/site_json.h"
#include "site/site_outbox.h"
#include "station/change_outbox.h"
#include "station/dispatch.h"
#include "supervision/supervisor.h"
#include "site_fixture.h"

namespace corvanta {
namespace {

using testing::replyFrame;

TEST(SiteJson, TextsAreEscapedAndEveryByteComesBackAsItsLatin1Character) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\" \\ ok", R"("say \"hi\" \\ ok")"},
        {std::string("a\0b\x1f\x7f", 5), "\"a\\u0000b\\u001f\x7f\""},
        {"\r\n\t\x1b[1a", R"("\u000d\u000a\u0009\u001b[1a")"},
        {"\xe9t\xe9 \xff\x80", "\"\xc3\xa9t\xc3\xa9 \xc3\xbf\xc2\x80\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonText(c.bytes), c.json) << c.json;

    // Every byte value survives the trip: decode the UTF-8 back to code points.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string json = jsonText(all);
    std::string back;
    for (std::size_t i = 1; i + 1 < json.size();) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c == '\\') {
            const char e = json[i + 1];
            if (e == 'u') {
                back += static_cast<char>(std::stoi(json.substr(i + 2, 4), nullptr, 16));
                i += 6;
            } else {
                back += e;
                i += 2;
            }
        } else if (c >= 0xc0) {
            back += static_cast<char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(json[i + 1]) & 0x3f));
            i += 2;
        } else {
            ASSERT_LT(c, 0x80);
            back += static_cast<char>(c);
            ++i;
        }
    }
    EXPECT_EQ(back, all);
}

TEST(SiteJson, TimesCarryTheLocalOffset) {
    const LocalDateTime when{2026, 3, 9, 7, 5, 3};
    EXPECT_EQ(rfc3339(when, 60), "2026-03-09T07:05:03+01:00");
    EXPECT_EQ(rfc3339(when, 0), "2026-03-09T07:05:03+00:00");
    EXPECT_EQ(rfc3339(when, -330), "2026-03-09T07:05:03-05:30");
}

TEST(SiteJson, OnlyAFlatObjectOfTextsIsRead) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"row":"07","by":"ann"})", true},
        {R"(  { "by" : "\u00e9\/x" , "row" : null } )", true},
        {R"({})", true},
        {R"({"row":"07","row":"08"})", false},  // a repeated key
        {R"({"row":7})", false},
        {R"({"row":{"a":"b"}})", false},
        {R"({"row":"07"} x)", false},
        {R"({"row":"07",})", false},
        {R"({"row":"a\nb"})", false},
        {"{\"row\":\"a\x01\"}", false},
        {"{\"by\":\"\xff\"}", false},  // not UTF-8
        {R"({"by":"abc)", false},
        {"", false},
        {"[]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFlatJsonObject(c.text, 1024).has_value(), c.ok) << c.text;
    EXPECT_EQ(parseFlatJsonObject(R"({"by":"\u00e9\/x"})", 1024)->at("by"), "\xc3\xa9/x");
    EXPECT_FALSE(parseFlatJsonObject(R"({"by":")" + std::string(2000, 'x') + "\"}", 1024));
}

std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(SiteCommands, RefusedWithAReasonUnlessWellFormedAcceptedAndLive) {
    struct Case {
        const char* name;
        std::string payload;
        bool retained, accept;
        std::string refusedContains;  // empty: carried out
    };
    const Case cases[] = {
        {"ack", R"({"row":"07","by":"ann"})", false, true, ""},
        {"ack-all", R"({"by":"ann"})", false, true, ""},
        {"silence", R"({"by":"ann"})", false, true, ""},
        {"ack", R"({"row":"07","by":"ann"})", true, true, "retained"},
        {"ack", R"({"row":"07","by":"ann"})", false, false, "AcceptCommands"},
        {"ack", R"({"by":"ann"})", false, true, "\"row\" is missing"},
        {"ack-all", R"({"row":"07","by":"ann"})", false, true, "ack only"},
        {"ack", R"({"row":"07"})", false, true, "\"by\""},
        {"ack", R"({"row":"07","by":"a/b"})", false, true, "\"by\""},
        {"ack", R"({"row":"07","by":"ann","extra":"x"})", false, true, "unknown field"},
        {"ack", "not json", false, true, "not a JSON object"},
        {"ack", std::string(2000, ' '), false, true, "longer than 1024"},
        {"ack", R"({"row":"07","by":"ann","id":"c-17"})", false, true, ""},
        {"ack", R"({"row":"07","by":"ann","id":")" + std::string(65, 'i') + "\"}", false, true, "\"id\""},
        {"reboot", R"({"by":"ann"})", false, true, "there is no command \"reboot\""},
        {"reboot", R"({"by":"ann"})", false, false, "there is no command"},
        // "by" and "id" are counted in characters: 39 two-byte letters are
        // 78 bytes and a name well within bounds.
        {"ack-all", R"({"by":")" + repeat("\xc3\xa9", 39) + "\"}", false, true, ""},
        {"ack-all", R"({"by":")" + repeat("\xe6\x9d\xb1", 64) + "\"}", false, true, ""},
        {"ack-all", R"({"by":")" + repeat("\xe6\x9d\xb1", 65) + "\"}", false, true, "1 to 64 characters"},
        {"ack-all", R"({"by":")" + std::string(64, 'a') + "\"}", false, true, ""},
        {"ack-all", R"({"by":")" + std::string(65, 'a') + "\"}", false, true, "1 to 64 characters"},
        {"ack-all", R"({"by":"\xff"})", false, true, "not a JSON object"},
        {"ack-all", R"({"by":"ann","id":")" + repeat("\xc3\xa9", 64) + "\"}", false, true, ""},
        {"ack-all", R"({"by":"ann","id":")" + repeat("\xc3\xa9", 65) + "\"}", false, true, "\"id\""},
    };
    for (const Case& c : cases) {
        const SiteCommand command = readSiteCommand(c.name, c.payload, c.retained, c.accept);
        if (c.refusedContains.empty()) {
            EXPECT_EQ(command.refused, "") << c.payload;
        } else {
            EXPECT_NE(command.refused.find(c.refusedContains), std::string::npos) << c.payload << ": " << command.refused;
        }
        // What is journalled is cut between characters, never inside one.
        EXPECT_TRUE(utf8Characters(command.by).has_value() || !utf8Characters(c.payload)) << c.payload;
    }
    std::string cut = repeat("\xe6\x9d\xb1", 3);
    cutToCharacters(cut, 2);
    EXPECT_EQ(cut, repeat("\xe6\x9d\xb1", 2));
}

TEST(SiteBroker, AddressesAreMqttOrMqttsWithAHostAndAPort) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    };
    const Case cases[] = {
        {"mqtt://broker.site", true, "broker.site", 1883, false},
        {"mqtts://broker.site", true, "broker.site", 8883, true},
        {"mqtt://10.0.0.5:1884/", true, "10.0.0.5", 1884, false},
        {"mqtts://[::1]:8884", true, "::1", 8884, true},
        {"http://broker", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://host:", false, "", 0, false},
        {"mqtt://host:70000", false, "", 0, false},
        {"mqtt://user:secret@host", false, "", 0, false},
        {"mqtt://host/path", false, "", 0, false},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto address = parseBrokerUrl(c.url, why);
        ASSERT_EQ(address.has_value(), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->tls, c.tls);
    }
}

TEST(SiteOutbox, ThePastTheBoundOldestGoCountedAndTheRestKeepTheirOrder) {
    SiteOutbox outbox;
    for (std::size_t i = 0; i < kMaxSiteMessages + 5; ++i) outbox.push("t", std::to_string(i));
    EXPECT_EQ(outbox.waiting(), kMaxSiteMessages);
    EXPECT_EQ(outbox.takeDropped(), 5u);
    EXPECT_EQ(outbox.takeDropped(), 0u);
    EXPECT_EQ(outbox.next()->payload, "5");

    // Bytes bound: large lines push out the oldest long before the count.
    SiteOutbox big;
    const std::string line(64 * 1024, 'x');
    for (int i = 0; i < 200; ++i) big.push("t", line + std::to_string(i));
    EXPECT_EQ(big.waiting(), kMaxSiteBytes / (line.size() + 4));
    EXPECT_GT(big.takeDropped(), 0u);
}

TEST(SiteOutbox, RetainedTopicsKeepTheirLastValueAndAllGoAgainAfterAConnect) {
    SiteOutbox outbox;
    outbox.setRetained("p/alarm/07", "A");
    outbox.push("p/event", "e1");
    outbox.setRetained("p/alarm/07", "B");
    outbox.setRetained("p/alarm/08", "C");
    outbox.setRetained("p/alarm/08", "");   // went while offline: cleared at the connect
    outbox.setRetained("p/alarm/09", "");   // never told: nothing to clear
    outbox.setRetained("p/status", "S");

    const std::vector<SiteMessage> first = outbox.connected();
    const std::vector<SiteMessage> expected{{"p/status", "S", true},
                                            {"p/alarm/07", "B", true},
                                            {"p/alarm/08", "", true}};
    EXPECT_EQ(first, expected);
    // Connected: changes go in order with the stream, one marker per topic.
    outbox.setRetained("p/alarm/07", "C");
    outbox.push("p/event", "e2");
    outbox.setRetained("p/alarm/07", "D");
    std::vector<SiteMessage> sent;
    while (auto message = outbox.next()) sent.push_back(*message);
    const std::vector<SiteMessage> stream{{"p/event", "e1", false}, {"p/alarm/07", "D", true}, {"p/event", "e2", false}};
    EXPECT_EQ(sent, stream);
    // The cleared row is not sent again at the next connect; the others are.
    outbox.disconnected();
    EXPECT_EQ(outbox.connected().size(), 2u);
}

TEST_F(SiteBusTest, AlarmsLinesAndAnAcknowledgementBecomeTopics) {
    EXPECT_EQ(retained("status"),
              R"({"online":true,"since":"2007-08-22T10:30:00+01:00","version":"2.3","port":"Com 1","range":"00-31",)"
              R"("run":"run-1"})");
    reply(7, "\x1b[1aFire \xe9tage 2\r\n");
    reply(7, "");
    reply(7, "");  // answers alike change nothing on the site
    supervisor.acknowledge(RowKind::Alarm, 7, "ann");
    reply(3, "ok\r\n");

    EXPECT_EQ(retained("unit/07/state"),
              R"({"unit":7,"indicator":"blue","silent":false,"lastAnswer":"2007-08-22T10:30:00+01:00",)"
              R"("alarm":true,"name":"","since":"2007-08-22T10:30:00+01:00"})");
    EXPECT_EQ(retained("alarm/07"),
              R"({"row":"07","unit":7,"state":"active-acknowledged","since":"2007-08-22T10:30:00+01:00",)"
              R"("text":"Fire )" "\xc3\xa9" R"(tage 2","acknowledgedBy":"ann","acknowledgedAt":"2007-08-22T10:30:00+01:00",)"
              R"("count":1,"firstSince":"2007-08-22T10:30:00+01:00","name":"","kind":"alarm"})");

    std::vector<std::string> topics, payloads;
    for (const SiteMessage& m : stream()) {
        if (m.retained) continue;
        topics.push_back(m.topic.substr(22));
        payloads.push_back(m.payload);
    }
    const std::vector<std::string> expectedTopics{"event", "unit/07/line", "event", "event", "unit/03/line"};
    EXPECT_EQ(topics, expectedTopics);
    EXPECT_EQ(payloads[0], R"({"seq":1,"run":"run-1","time":"2007-08-22T10:30:00+01:00","event":"ALARM-ON","unit":7,"text":""})");
    EXPECT_EQ(payloads[1], R"({"seq":1,"time":"2007-08-22T10:30:00+01:00","unit":7,"text":"Fire )" "\xc3\xa9" R"(tage 2"})");
    EXPECT_NE(payloads[2].find(R"("seq":2,)"), std::string::npos);
    EXPECT_NE(payloads[2].find(R"("event":"ALARM-LINE")"), std::string::npos);
    EXPECT_NE(payloads[3].find(R"("seq":3,)"), std::string::npos);
    EXPECT_NE(payloads[3].find(R"("event":"ACKNOWLEDGED")"), std::string::npos);
    EXPECT_NE(payloads[4].find(R"({"seq":1,)"), std::string::npos);  // each unit counts its own lines
}

TEST_F(SiteBusTest, ARowThatGoesIsClearedAndASilentUnitSaysSo) {
    reply(7, "\x1b[1aFire\r\n");
    reply(7, "\x1b[0aClear\r\n");
    EXPECT_NE(retained("alarm/07").find("returned-unacknowledged"), std::string::npos);
    supervisor.acknowledge(RowKind::Alarm, 7);
    EXPECT_EQ(retained("alarm/07"), "");

    const int silentAfter = supervisor.silentAfterSeconds();
    for (int i = 0; i <= silentAfter; ++i) {
        t.clock.monotonic += std::chrono::seconds(1);
        supervisor.tick();
    }
    EXPECT_NE(retained("alarm/07-silent").find(R"("state":"active-unacknowledged")"), std::string::npos);
    EXPECT_NE(retained("alarm/line-silent").find(R"("row":"line-silent","unit":null)"), std::string::npos);
    EXPECT_NE(retained("unit/07/state").find(R"("silent":true)"), std::string::npos);
}

TEST_F(SiteBusTest, AUnitSaysByNameWhetherItIsInAlarmWhateverItAnswersAndTheSummaryCounts) {
    UnitNames names{};
    names[7] = "Feu \xc3\xa9tage \"2\"";
    supervisor.setUnitNames(names);
    reply(7, "\x1b[1aFire\r\n");
    reply(7, "Door\r\n");
    // Its last answer was an ordinary line; the alarm is still on.
    EXPECT_TRUE(retained("unit/07/state").ends_with(R"("silent":false,"lastAnswer":"2007-08-22T10:30:00+01:00",)"
                                                    R"("alarm":true,"name":"Feu )" "\xc3\xa9" R"(tage \"2\"",)"
                                                    R"("since":"2007-08-22T10:30:00+01:00"})"))
        << retained("unit/07/state");
    EXPECT_EQ(retained("summary"), R"({"active":1,"toAcknowledge":1,"silent":0,"polling":true})");
    supervisor.acknowledge(RowKind::Alarm, 7, "ann");
    EXPECT_EQ(retained("summary"), R"({"active":1,"toAcknowledge":0,"silent":0,"polling":true})");
    reply(7, "\x1b[0aClear\r\n");
    EXPECT_NE(retained("unit/07/state").find(R"("alarm":false,)"), std::string::npos) << retained("unit/07/state");
    EXPECT_EQ(retained("summary"), R"({"active":0,"toAcknowledge":0,"silent":0,"polling":true})");

    const int silentAfter = supervisor.silentAfterSeconds();
    for (int i = 0; i <= silentAfter; ++i) {
        t.clock.monotonic += std::chrono::seconds(1);
        supervisor.tick();
    }
    EXPECT_NE(retained("unit/07/state").find(R"("silent":true,)"), std::string::npos);
    EXPECT_NE(retained("summary").find(R"("silent":1,)"), std::string::npos) << retained("summary");
}

TEST(SiteStatus, OnlyOurOwnShapeIsReadAndTheRunTellsStationsApart) {
    struct Case {
        std::string payload;
        bool read;
        bool online;
        std::string run;
    };
    const std::vector<Case> cases{
        {R"({"online":true,"since":"x","version":"1","port":null,"range":"00-31","run":"0123abcd"})", true, true, "0123abcd"},
        {R"({"online":false})", true, false, ""},
        {R"({"online":true})", true, true, ""},
        {R"({"online":"yes","run":"a"})", false, false, ""},
        {R"({"online":true,"run":"unclosed)", false, false, ""},
        {"", false, false, ""},
        {"[" + std::string(5000, ' ') + "]", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 60));
        const auto status = readSiteStatus(c.payload);
        ASSERT_EQ(status.has_value(), c.read);
        if (!status) continue;
        EXPECT_EQ(status->online, c.online);
        EXPECT_EQ(status->run, c.run);
    }
    for (const auto& [topic, ours] : std::vector<std::pair<std::string, bool>>{
             {"alarm/07", true}, {"alarm/line-lost", true}, {"unit/40/state", true}, {"unit/07/line", false},
             {"status", false}, {"summary", false}, {"alarm/", false}, {"unit//state", false}, {"cmd/ack", false}})
        EXPECT_EQ(isRowOrUnitTopic(topic), ours) << topic;
}

TEST(SiteJson, NamesAreWrittenAsTheUtf8TheyAreAndWhatIsNotUtf8IsReplaced) {
    for (const auto& [name, json] : std::vector<std::pair<std::string, std::string>>{
             {"", R"("")"},
             {"Fire panel east", R"("Fire panel east")"},
             {"Tor \xc3\xa4 \xe2\x82\xac", "\"Tor \xc3\xa4 \xe2\x82\xac\""},
             {"a\"b\\c\x01", R"("a\"b\\c\u0001")"},
             {"bad \xe9 \xc3", "\"bad \xef\xbf\xbd \xef\xbf\xbd\""},
             {"<img src=x>", R"("<img src=x>")"}})
        EXPECT_EQ(jsonUtf8Text(name), json) << name;
}

TEST_F(SiteBusTest, CommandsActAsAtTheStationAndEveryOneIsJournalledAndAnswered) {
    reply(7, "\x1b[1aFire\r\n");
    bus.carryOut(readSiteCommand("ack", R"({"row":"07","by":"bob"})", false, true));
    bus.carryOut(readSiteCommand("ack", R"({"row":"12","by":"bob","id":"c-2"})", false, true));
    bus.carryOut(readSiteCommand("ack", R"({"row":"07","by":"eve"})", true, true));
    EXPECT_EQ(supervisor.rows().at(0).state, RowState::ActiveAcknowledged);
    EXPECT_EQ(supervisor.rows().at(0).acknowledgedBy, "bob");

    std::vector<std::string> results, commands;
    for (const SiteMessage& m : stream()) {
        if (m.topic.ends_with("cmd/result")) results.push_back(m.payload);
        if (m.payload.find("SITE-COMMAND") != std::string::npos) commands.push_back(m.payload);
    }
    const std::vector<std::string> expected{
        R"({"command":"ack","row":"07","ok":true,"reason":null,"id":null,"by":"bob"})",
        R"({"command":"ack","row":"12","ok":false,"reason":"the alarm summary has no row \"12\"","id":"c-2","by":"bob"})",
        R"({"command":"ack","row":"07","ok":false,"reason":"a retained command is never carried out","id":null,"by":"eve"})"};
    EXPECT_EQ(results, expected);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_NE(commands[0].find(R"(by \"bob\": carried out)"), std::string::npos) << commands[0];
    EXPECT_NE(commands[2].find(R"(by \"eve\": refused, a retained command)"), std::string::npos) << commands[2];
}

// Attached and detached in any order beside the windows, the site bus leaves
// the supervision hearing the station and the windows hearing the supervision.
TEST_F(SiteBusTest, DetachedInAnotherOrderThanAttachedTheSiteLeavesTheOthersHearing) {
    ChangeOutbox windows;
    windows.watch(supervisor);  // after the bus
    stream();
    bus.detach();
    bus.detach();
    reply(7, "\x1b[1aFire\r\n");
    StationChanges changes = windows.take();
    ASSERT_TRUE(changes.alarms);
    EXPECT_EQ(changes.alarms->active, 1);
    EXPECT_TRUE(changes.answered.test(7));
    EXPECT_EQ(retained("alarm/07"), "<none>");
    EXPECT_TRUE(stream().empty());

    // Attached again, and the windows go first: the site goes on hearing
    // the line before its alarm text, the rows and the journal.
    bus.attach(station, supervisor);
    windows.unwatch();
    stream();
    reply(7, "\x1b[0aClear\r\n");
    reply(7, "\x1b[1aSmoke\r\n");
    EXPECT_FALSE(windows.take().alarms);
    EXPECT_NE(retained("alarm/07").find(R"("state":"active-unacknowledged","since":"2007-08-22T10:30:00+01:00","text":"Smoke")"),
              std::string::npos)
        << retained("alarm/07");
    std::vector<std::string> said;
    for (const SiteMessage& m : stream()) {
        if (m.retained) continue;
        const auto event = m.payload.find(R"("event":")");
        const auto from = event + 9;
        said.push_back(m.topic.substr(22) +
                       (event == std::string::npos ? "" : " " + m.payload.substr(from, m.payload.find('"', from) - from)));
    }
    const std::vector<std::string> expected{"event ALARM-OFF", "unit/07/line", "event ALARM-ON", "unit/07/line",
                                            "event ALARM-LINE"};
    EXPECT_EQ(said, expected);
}

}  // namespace
}  // namespace corvanta
