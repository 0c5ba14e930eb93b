// notify.conf read by the station's strict reader against the notifier's table.
#include <gtest/gtest.h>

#include "notify/notify_settings.h"

namespace corvanta::notify {
namespace {

using namespace std::chrono_literals;

// The shape site administrators are given, as it is written.
constexpr const char* kExample = R"([Site]
Broker=mqtt://127.0.0.1:1883     ; the same keys as the station's [Site]: Username, PasswordFile, CaFile ...
Site=plant
[Email]
Server=smtp://127.0.0.1:25       ; smtps://host:465 or smtp:// with STARTTLS; Username, PasswordFile, CaFile
From=corvanta@plant.example
[Rule.fire]
Stations=*                        ; station names or patterns
Units=00-63
Kinds=alarm                       ; alarm, no-answer, line-silent, line-lost, log, polling, station-offline, conflict
Delay=120                         ; seconds unacknowledged before the first message
Notify=mailto:ops@plant.example   ; also webhook:NAME, command:NAME, alertmanager:NAME (sections of their own)
EscalateAfter=600
EscalateTo=mailto:chief@plant.example
Repeat=1800                       ; 0: never
[Rule.offline]
Stations=*
Kinds=station-offline
Delay=60
Notify=mailto:ops@plant.example
)";

TEST(NotifySettings, TheAdministratorsExampleReadsAsWritten) {
    const NotifyReading r = readNotifySettings(kExample, "notify.conf");
    EXPECT_TRUE(r.problems.empty()) << (r.problems.empty() ? "" : r.problems.front());
    const NotifySettings& s = r.settings;
    EXPECT_EQ(s.broker.host, "127.0.0.1");
    EXPECT_EQ(s.site, "plant");
    ASSERT_TRUE(s.email);
    EXPECT_EQ(s.email->server, "smtp://127.0.0.1:25");
    ASSERT_EQ(s.rules.size(), 2u);
    const Rule& fire = s.rules[0];
    EXPECT_EQ(fire.name, "fire");
    EXPECT_EQ(fire.kinds, std::vector<std::string>{"alarm"});
    ASSERT_EQ(fire.levels.size(), 2u);
    EXPECT_EQ(fire.levels[0].after, 120s);
    EXPECT_EQ(fire.levels[0].recipients, std::vector<std::string>{"mailto:ops@plant.example"});
    EXPECT_EQ(fire.levels[1].after, 600s);
    EXPECT_EQ(fire.levels[1].recipients, std::vector<std::string>{"mailto:chief@plant.example"});
    EXPECT_EQ(fire.repeat, 1800s);
    EXPECT_EQ(s.rules[1].levels[0].after, 60s);
    EXPECT_EQ(s.rules[1].repeat, 1800s);
}

TEST(NotifySettings, FurtherLevelsChannelsAndDefaults) {
    const NotifyReading r = readNotifySettings(R"([Site]
Broker=mqtt://broker.plant:1883
[Webhook.ntfy]
Url=https://ntfy.sh/plant-alarms
Format=ntfy
[Command.sms]
Program=/usr/bin/gammu-smsd-inject
Arguments=TEXT +4912345 -len 400
[Alertmanager.am]
Url=http://127.0.0.1:9093
[Rule.all]
Notify=webhook:ntfy, alertmanager:am
EscalateAfter=300
EscalateTo=command:sms
EscalateAfter3=900
EscalateTo3=webhook:ntfy
NotifyNormal=yes
)",
                                               "n.conf");
    ASSERT_TRUE(r.problems.empty()) << r.problems.front();
    const Rule& rule = r.settings.rules.at(0);
    EXPECT_EQ(rule.levels.size(), 3u);
    EXPECT_EQ(rule.levels[0].after, 120s);
    EXPECT_EQ(rule.levels[0].recipients, (std::vector<std::string>{"webhook:ntfy", "alertmanager:am"}));
    EXPECT_EQ(rule.levels[2].after, 900s);
    EXPECT_TRUE(rule.kinds.empty());
    EXPECT_TRUE(rule.notifyNormal);
    EXPECT_EQ(r.settings.site, "site");
    EXPECT_EQ(r.settings.group, 30s);
    EXPECT_EQ(r.settings.floodPerHour, 20);
    EXPECT_EQ(r.settings.commands.at(0).arguments,
              (std::vector<std::string>{"TEXT", "+4912345", "-len", "400"}));
    EXPECT_EQ(r.settings.webhooks.at(0).format, "ntfy");
}

TEST(NotifySettings, FaultsAreNamedWithTheirLine) {
    struct Case {
        const char* text;
        const char* said;
    };
    const std::string head = "[Site]\nBroker=mqtt://b\n[Email]\nServer=smtp://m\nFrom=a@b\n";
    const Case cases[] = {
        {"[Rule.x]\nNotify=mailto:ops@x\nDelay=soon\n", "n.conf:8: [Rule.x] Delay=soon: it takes a whole number"},
        {"[Rule.x]\nNotify=mailto:ops\n", "n.conf:7: [Rule.x] Notify: \"ops\" is no mail address"},
        {"[Rule.x]\nNotify=webhook:nope\n", "n.conf:7: [Rule.x] Notify: webhook:nope: there is no usable [Webhook.nope]"},
        {"[Rule.x]\nNotify=mailto:a@b\nKinds=fire\n", "n.conf:8: [Rule.x] Kinds: fire is no kind"},
        {"[Rule.x]\nNotify=mailto:a@b\nUnits=64\n", "n.conf:8: [Rule.x] Units: \"64\" is no unit"},
        {"[Rule.x]\nNotify=mailto:a@b\nEscalateTo=mailto:c@d\n", "EscalateAfter and EscalateTo go together"},
        {"[Rule.x]\nNotify=mailto:a@b\nEscalateAfter3=5\nEscalateTo3=mailto:c@d\n", "level 3 without the level before it"},
        {"[Rule.x]\nNotify=mailto:a@b\nEscalateAfter2=5\n", "EscalateAfter2 is not a key of [Rule.x]"},
        {"[Rule.x]\nDelay=5\n", "[Rule.x]: a rule needs Notify"},
        {"[Rules.x]\nNotify=mailto:a@b\n", "n.conf:6: [Rules.x] is not a section"},
        {"[Rule.a/b]\nNotify=mailto:a@b\n", "[Rule.a/b] is not a section"},
        {"[Rule.x]\nNotify=mailto:a@b\nNotify=mailto:c@d\n", "is set a second time"},
        {"[Webhook.h]\nUrl=ftp://x\n", "n.conf:7: [Webhook.h] Url: it takes an http:// or https:// URL"},
        {"[Notify]\nFloodPerHour=0\n", "FloodPerHour=0: it takes a whole number from 1"},
        {"", "no [Rule.NAME] section"},
    };
    for (const Case& c : cases) {
        const NotifyReading r = readNotifySettings(head + c.text, "n.conf");
        ASSERT_FALSE(r.problems.empty()) << c.text;
        bool found = false;
        for (const std::string& p : r.problems) found = found || p.find(c.said) != std::string::npos;
        EXPECT_TRUE(found) << c.text << "\n  said: " << r.problems.front();
    }
    EXPECT_FALSE(readNotifySettings("[Rule.x]\nNotify=mailto:a@b\n", "n.conf").problems.empty());
}

}  // namespace
}  // namespace corvanta::notify
