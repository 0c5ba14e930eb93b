// The notifier's rules against a clock the test moves: rows published as
// stations publish them, read by SiteRows, decided by the Engine, handed to
// a channel that records what it got and when.
#include <gtest/gtest.h>

#include <functional>

#include "notify/engine.h"
#include "notify/site_rows.h"

namespace corvanta::notify {
namespace {

using namespace std::chrono_literals;

// Every Site clock starts at this fixed UTC instant; the leading number in each expected message
// is seconds after it.
const TimePoint kStart = std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + 2h + 10min;

// now() returns at, which only runTo and the tests move, so no real time passes.
class TestClock final : public Clock {
public:
    TimePoint now() const override { return at; }
    TimePoint at = kStart;
};

// The second argument of rfc3339At is an offset in minutes, as the Rfc3339 test shows (-330 gives
// -05:30), so these stamps carry +01:00.
std::string stamp(TimePoint when) { return rfc3339At(when, 60); }

// An alarm row's payload as a station publishes it.
std::string row(const std::string& name, const std::string& state, TimePoint since, const std::string& by = {}) {
    // Only a two-character name is a unit: "07" gives "unit":7, while "07-silent" or "line-lost"
    // give null. With by empty both acknowledgement fields are null; otherwise acknowledgedAt is
    // one second after since.
    const bool unit = name.size() == 2;
    return R"({"row":")" + name + R"(","unit":)" + (unit ? std::to_string(std::stoi(name)) : "null") +
           R"(,"state":")" + state + R"(","since":")" + stamp(since) + R"(","text":"Fire zone )" + name +
           R"(","acknowledgedBy":)" + (by.empty() ? "null" : "\"" + by + "\"") + R"(,"acknowledgedAt":)" +
           (by.empty() ? "null" : "\"" + stamp(since + 1s) + "\"") + R"(,"count":1,"firstSince":")" + stamp(since) +
           R"(","name":"Hall"})";
}

Level level(std::chrono::seconds after, std::vector<std::string> recipients) { return {after, std::move(recipients)}; }

// The rule of the administrators' example: level 1 after 2 min, level 2 ten minutes later, repeats every 30.
Rule fireRule(bool normal = false) {
    // No repeat is set, so the engine's default applies, as the scenarios show: level 1 at 120 s,
    // level 2 at 120 + 600 = 720 s, then repeats to both recipients at 120 + 1800 = 1920 s and
    // 1920 + 1800 = 3720 s.
    Rule rule;
    rule.name = "fire";
    rule.kinds = {"alarm"};
    rule.levels = {level(120s, {"mailto:ops@plant.example"}), level(600s, {"mailto:chief@plant.example"})};
    rule.notifyNormal = normal;
    return rule;
}

EngineSettings settingsOf(std::vector<Rule> rules) {
    EngineSettings settings;
    settings.rules = std::move(rules);
    return settings;
}

Rule offlineRule() {
    Rule rule;
    rule.name = "offline";
    rule.kinds = {"station-offline"};
    rule.levels = {level(60s, {"mailto:ops@plant.example"})};
    // A repeat of 0 s gives one message only: a station offline at 10 s is reported once, at 10 +
    // 60 = 70 s.
    rule.repeat = 0s;
    return rule;
}

// A site as the notifier sees it, and what its channels were handed.
class Site {
public:
    // The engine reads time from this Site's clock, which is constructed first because it is
    // declared before engine.
    explicit Site(EngineSettings settings) : engine(clock) { engine.configure(std::move(settings)); }

    // Topics are relative to the site: "st1/alarm/07" is heard as "corvanta/v1/plant/st1/alarm/07"
    // at the clock's time. Each resulting row change goes to the engine in order, and payloads
    // SiteRows refuses land in complaints.
    void publish(const std::string& topic, const std::string& payload) {
        std::vector<RowChange> changes;
        rows.heard("corvanta/v1/plant/" + topic, payload, clock.now(), changes, complaints);
        for (const RowChange& change : changes) engine.rowChanged(change);
    }
    // Runs to the second given (from the start), deciding at every moment the engine asks for.
    void runTo(std::chrono::seconds until) {
        // Time only jumps to the moments the engine names in nextWake, never through the seconds
        // between, and ends at until even when nothing is due then.
        const TimePoint end = kStart + until;
        for (;;) {
            engine.tick();
            for (const Outgoing& out : engine.takeReady()) {
                // With no outcome set, the default SendResult is used, which the tests show counts
                // as sent.
                const SendResult result = outcome ? outcome(out.message) : SendResult{};
                // Only sent messages are recorded; retries and failures show up in reports.
                if (result.outcome == SendOutcome::Sent) sent.push_back(describe(out.message));
                // The result goes back under the message's id, so the engine can reschedule or
                // drop it.
                engine.result(out.id, result);
            }
            for (Report& report : engine.takeReports()) reports.push_back(std::move(report));
            const auto next = engine.nextWake();
            // A wake at or before now means more is due at this same instant, so the loop runs
            // again without moving the clock.
            if (next && *next <= clock.at) continue;
            if (!next || *next > end) break;
            clock.at = *next;
        }
        // The clock ends at until, so a publish that follows carries exactly that time.
        clock.at = end;
    }
    // Gives seconds since the start, recipient, kind, level, for a held message how many are held
    // back, then station/row for each row, e.g. "120 … raised L1 st1/07". Recipients contain no
    // '/', so counting '/' counts rows.
    std::string describe(const Message& m) const {
        std::string text = std::to_string((clock.at - kStart).count()) + " " + m.recipient + " " +
                           messageKindName(m.kind) + " L" + std::to_string(m.level);
        if (m.kind == MessageKind::Held) text += " " + std::to_string(m.heldBack);
        for (const RowRef& r : m.rows) text += " " + r.station + "/" + r.row;
        return text;
    }

    TestClock clock;
    SiteRows rows{"plant"};
    Engine engine;
    // Decides each send; left empty, every message is sent.
    std::function<SendResult(const Message&)> outcome;
    std::vector<std::string> sent;
    std::vector<std::string> complaints;
    std::vector<Report> reports;
};

// One step of a scenario: at a second from the start, a topic gets a payload.
struct Step {
    int at;
    std::string topic;
    std::string payload;
};

struct Scenario {
    const char* name;
    std::vector<Rule> rules;
    std::vector<Step> steps;
    // Second up to which the clock runs after the last step.
    int until;
    std::vector<std::string> expected;
};

// Short names for a row's states; a removed row is an empty payload.
const std::string A = "active-unacknowledged", K = "active-acknowledged", R = "returned-unacknowledged";

TEST(NotifyEngine, Scenarios) {
    const TimePoint t0 = kStart;
    const Scenario scenarios[] = {
        {"acknowledged before the delay: nothing at all",
         {fireRule(true)},
         {{0, "st1/alarm/07", row("07", A, t0)}, {60, "st1/alarm/07", row("07", K, t0, "ann")}},
         4000,
         {}},
        {"left standing: level 1, level 2, then repeats to both",
         {fireRule()},
         {{0, "st1/alarm/07", row("07", A, t0)}},
         3800,
         {"120 mailto:ops@plant.example raised L1 st1/07", "720 mailto:chief@plant.example escalated L2 st1/07",
          "1920 mailto:chief@plant.example repeated L2 st1/07", "1920 mailto:ops@plant.example repeated L2 st1/07",
          "3720 mailto:chief@plant.example repeated L2 st1/07", "3720 mailto:ops@plant.example repeated L2 st1/07"}},
        {"acknowledged between the levels: no level 2, a follow-up to level 1",
         {fireRule()},
         {{0, "st1/alarm/07", row("07", A, t0)}, {300, "st1/alarm/07", row("07", K, t0, "ann")}},
         4000,
         {"120 mailto:ops@plant.example raised L1 st1/07", "300 mailto:ops@plant.example acknowledged L1 st1/07"}},
        {"returned to normal when asked, then acknowledged and gone",
         {fireRule(true)},
         {{0, "st1/alarm/07", row("07", A, t0)}, {200, "st1/alarm/07", row("07", R, t0)}, {400, "st1/alarm/07", ""}},
         4000,
         {"120 mailto:ops@plant.example raised L1 st1/07",
          "200 mailto:ops@plant.example returned to normal L1 st1/07",
          "400 mailto:ops@plant.example acknowledged L1 st1/07"}},
        {"returned to normal without NotifyNormal: only the acknowledgement",
         {fireRule(false)},
         {{0, "st1/alarm/07", row("07", A, t0)}, {200, "st1/alarm/07", row("07", R, t0)}, {400, "st1/alarm/07", ""}},
         4000,
         {"120 mailto:ops@plant.example raised L1 st1/07", "400 mailto:ops@plant.example acknowledged L1 st1/07"}},
        {"a station killed: station offline after its delay",
         {offlineRule()},
         {{0, "st1/status", R"({"online":true,"run":"a"})"}, {10, "st1/status", R"({"online":false})"}},
         4000,
         {"70 mailto:ops@plant.example raised L1 st1/offline"}},
        {"a station stopped cleanly: nothing",
         {offlineRule()},
         {{0, "st1/status", R"({"online":true,"run":"a"})"},
          {10, "st1/status", R"({"online":false,"clean":true,"reason":"SIGTERM","since":")" + stamp(t0 + 10s) + "\"}"}},
         4000,
         {}},
        {"a station back before the delay: nothing",
         {offlineRule()},
         {{10, "st1/status", R"({"online":false})"}, {40, "st1/status", R"({"online":true,"run":"b"})"}},
         4000,
         {}},
        {"a row of another kind or unit than the rule's: nothing",
         {fireRule()},
         {{0, "st1/alarm/07-silent", row("07-silent", A, t0)}, {0, "st1/alarm/line-lost", row("line-lost", A, t0)}},
         4000,
         {}},
    };
    // Each scenario gets a fresh Site. Before each step the clock first runs to the step's second,
    // so anything due earlier goes first.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        EngineSettings settings;
        settings.rules = s.rules;
        Site site(settings);
        for (const Step& step : s.steps) {
            site.runTo(std::chrono::seconds(step.at));
            site.publish(step.topic, step.payload);
        }
        site.runTo(std::chrono::seconds(s.until));
        EXPECT_EQ(site.sent, s.expected);
        // Every payload in the scenarios must be accepted by SiteRows.
        EXPECT_TRUE(site.complaints.empty());
    }
}

TEST(NotifyEngine, FiftyRowsRaisedWithinFiveSecondsGoAsOneMessage) {
    EngineSettings settings;
    Rule rule = fireRule();
    // Units 00-63 are taken. Rows come ten per second over seconds 0-4 from st0 and st1, named
    // 00-24. The last fall due at 4 + 120 = 124 s, when the single grouped message goes.
    rule.units = {{0, 63}};
    settings.rules = {rule};
    Site site(settings);
    for (int i = 0; i < 50; ++i) {
        site.runTo(std::chrono::seconds(i / 10));
        const std::string station = "st" + std::to_string(i / 25);
        const std::string name = (i % 25 < 10 ? "0" : "") + std::to_string(i % 25);
        site.publish(station + "/alarm/" + name, row(name, A, site.clock.now()));
    }
    site.runTo(300s);
    ASSERT_EQ(site.sent.size(), 1u);
    EXPECT_TRUE(site.sent[0].starts_with("124 mailto:ops@plant.example raised L1 st0/00 st0/01")) << site.sent[0];
    // 50 '/' means all 50 rows are in that one message.
    EXPECT_EQ(std::count(site.sent[0].begin(), site.sent[0].end(), '/'), 50);
}

TEST(NotifyEngine, FiftyStationsOfSixtyFourUnitsRaisingWithinTenSecondsGiveAFewMessages) {
    EngineSettings settings;
    settings.rules = {fireRule()};
    Site site(settings);
    for (int i = 0; i < 50 * 64; ++i) {
        // i * 10 / 3200 spreads the 3200 rows over seconds 0-9: 64 units per station, stations st0
        // to st49.
        site.runTo(std::chrono::seconds(i * 10 / (50 * 64)));
        const std::string name = (i % 64 < 10 ? "0" : "") + std::to_string(i % 64);
        site.publish("st" + std::to_string(i / 64) + "/alarm/" + name, row(name, A, site.clock.now()));
    }
    site.runTo(200s);
    // At most two messages, yet together they carry every one of the 3200 rows.
    ASSERT_LE(site.sent.size(), 2u);
    long rows = 0;
    for (const std::string& message : site.sent) rows += std::count(message.begin(), message.end(), '/');
    EXPECT_EQ(rows, 50 * 64);
}

TEST(NotifyEngine, WithoutDelayTheFirstGoesAtOnceAndTheRestOfTheBurstAtTheWindowsEnd) {
    EngineSettings settings;
    Rule rule = fireRule();
    // With no delay, row 00 goes alone at 0 s. The other 19 arrive four per second until second 4
    // and go together when the grouping window closes at 30 s.
    rule.levels = {level(0s, {"mailto:ops@plant.example"})};
    settings.rules = {rule};
    Site site(settings);
    for (int i = 0; i < 20; ++i) {
        site.runTo(std::chrono::seconds(i / 4));
        const std::string name = (i < 10 ? "0" : "") + std::to_string(i);
        site.publish("st1/alarm/" + name, row(name, A, site.clock.now()));
    }
    site.runTo(200s);
    ASSERT_EQ(site.sent.size(), 2u);
    EXPECT_EQ(site.sent[0], "0 mailto:ops@plant.example raised L1 st1/00");
    EXPECT_TRUE(site.sent[1].starts_with("30 mailto:ops@plant.example raised L1 st1/01 ")) << site.sent[1];
    EXPECT_EQ(std::count(site.sent[1].begin(), site.sent[1].end(), '/'), 19);
}

TEST(NotifyEngine, PastTheFloodBoundOneHeldMessageSaysHowManyWaitAndTheyGoAfterTheHour) {
    EngineSettings settings;
    // The fourth message within the hour is replaced by a held notice.
    settings.floodPerHour = 3;
    Rule rule = fireRule();
    rule.levels = {level(0s, {"mailto:ops@plant.example"})};
    rule.repeat = 0s;
    settings.rules = {rule};
    Site site(settings);
    // One row every 100 s: each its own message, well apart from the group window.
    for (int i = 0; i < 6; ++i) {
        // Rows at 0, 100, …, 500 s.
        site.runTo(std::chrono::seconds(i * 100));
        const std::string name = "0" + std::to_string(i);
        site.publish("st1/alarm/" + name, row(name, A, site.clock.now()));
    }
    site.runTo(3590s);
    const std::vector<std::string> firstHour = {
        "0 mailto:ops@plant.example raised L1 st1/00", "100 mailto:ops@plant.example raised L1 st1/01",
        "200 mailto:ops@plant.example raised L1 st1/02", "300 mailto:ops@plant.example held L1 1"};
    // The first three go at once; at 300 s a held notice goes instead of row 03, and rows 04 and
    // 05 add no message.
    EXPECT_EQ(site.sent, firstHour);
    EXPECT_EQ(site.engine.held(), (std::map<std::string, int>{{"mailto:ops@plant.example", 1}}));
    site.runTo(4000s);
    ASSERT_EQ(site.sent.size(), 5u);
    // At 3600 s, an hour after the first message, the three waiting rows go in one message and
    // nothing stays held.
    EXPECT_EQ(site.sent[4], "3600 mailto:ops@plant.example raised L1 st1/03 st1/04 st1/05");
    EXPECT_TRUE(site.engine.held().empty());
}

TEST(NotifyEngine, AChannelThatKeepsAlertsOpenHearsTheRowAgainWhileItStandsThenResolved) {
    EngineSettings settings;
    Rule rule = fireRule();
    rule.levels = {level(120s, {"alertmanager:am"})};
    settings.rules = {rule};
    // This recipient is sent the row again every 60 s while it stands.
    settings.refresh = {{"alertmanager:am", 60s}};
    Site site(settings);
    site.publish("st1/alarm/07", row("07", A, kStart));
    // Raised at 120 s, repeated at 180 and 240 s.
    site.runTo(250s);
    // Acknowledged, it still stands: no follow-up for such a channel, and the posts go on.
    site.publish("st1/alarm/07", row("07", K, kStart, "ann"));
    // The acknowledgement at 250 s sends nothing to this channel; the removal at 290 s, before the
    // next repeat at 300 s, sends resolved.
    site.runTo(290s);
    site.publish("st1/alarm/07", "");
    site.runTo(500s);
    EXPECT_EQ(site.sent, (std::vector<std::string>{
                             "120 alertmanager:am raised L1 st1/07", "180 alertmanager:am repeated L1 st1/07",
                             "240 alertmanager:am repeated L1 st1/07", "290 alertmanager:am resolved L1 st1/07"}));
}

TEST(NotifyEngine, ARetryBacksOffAndTheMessageGoesOnce) {
    EngineSettings settings;
    settings.rules = {fireRule()};
    Site site(settings);
    int refusals = 2;
    // Refuses the first two sends, then accepts: tries at 120, 130 and 150 s, the wait doubling
    // from 10 to 20 s.
    site.outcome = [&](const Message&) {
        if (refusals-- > 0) return SendResult{SendOutcome::Retry, "421 try later"};
        return SendResult{SendOutcome::Sent, "250 ok"};
    };
    site.publish("st1/alarm/07", row("07", A, kStart));
    site.runTo(300s);
    EXPECT_EQ(site.sent, std::vector<std::string>{"150 mailto:ops@plant.example raised L1 st1/07"});
    std::vector<std::string> events;
    for (const Report& r : site.reports) events.push_back(r.event + " " + r.text);
    EXPECT_EQ(events, (std::vector<std::string>{"NOTIFY-RETRY raised, try 2 in 10 s: 421 try later",
                                                "NOTIFY-RETRY raised, try 3 in 20 s: 421 try later",
                                                "NOTIFY-SENT raised: 250 ok"}));
    // The success after the retries leaves the channel marked ok.
    EXPECT_TRUE(site.engine.channels().at("mailto").ok);
}

TEST(NotifyEngine, AFailureIsJournalledOnceAndMarksTheChannel) {
    EngineSettings settings;
    settings.rules = {fireRule()};
    Site site(settings);
    site.outcome = [](const Message&) { return SendResult{SendOutcome::Failed, "550 no such user"}; };
    site.publish("st1/alarm/07", row("07", A, kStart));
    site.runTo(300s);
    // A single report and nothing left queued: within 300 s the failed message is not retried.
    ASSERT_EQ(site.reports.size(), 1u);
    EXPECT_EQ(site.reports[0].event, "NOTIFY-FAILED");
    EXPECT_EQ(site.engine.queued(), 0u);
    EXPECT_FALSE(site.engine.channels().at("mailto").ok);
    EXPECT_EQ(site.engine.channels().at("mailto").error, "550 no such user");
}

// A restart is a new engine reading what the last one saved, and the
// broker handing over the retained rows again.
TEST(NotifyEngine, ARestartNeitherForgetsADueEscalationNorSendsOneAgain) {
    EngineSettings settings;
    settings.rules = {fireRule()};
    std::string saved;
    {
        Site before(settings);
        before.publish("st1/alarm/07", row("07", A, kStart));
        before.publish("st1/status", R"({"online":false})");
        before.runTo(200s);
        EXPECT_EQ(before.sent, std::vector<std::string>{"120 mailto:ops@plant.example raised L1 st1/07"});
        // The whole engine state as text; the scope then ends, as a stopped notifier would.
        saved = before.engine.save();
    }
    // Down from 200 s to 900 s: level 2 fell due meanwhile.
    Site after(settings);
    // Set before restoring, so the restored engine sees 900 s when it works out what is due.
    after.clock.at = kStart + 900s;
    // restore gives nothing on success and a reason otherwise.
    ASSERT_EQ(after.engine.restore(saved), std::nullopt);
    // Rows heard between expectSnapshot and snapshotDone are the broker's retained rows; a row
    // absent from them counts as gone, as the next test shows.
    after.engine.expectSnapshot();
    after.publish("st1/alarm/07", row("07", A, kStart));
    after.engine.snapshotDone();
    after.runTo(1000s);
    // Level 2 fell due at 720 s and goes once, at 900 s; level 1, sent before the save, is not
    // sent again.
    EXPECT_EQ(after.sent, std::vector<std::string>{"900 mailto:chief@plant.example escalated L2 st1/07"});
}

TEST(NotifyEngine, QueuedMessagesSurviveARestartAndARowThatWentMeanwhileIsFollowedUp) {
    EngineSettings settings;
    settings.rules = {fireRule()};
    std::string saved;
    {
        Site before(settings);
        // Raised messages are retried while other kinds go, so the first try at 120 s leaves a
        // retry due at 130 s.
        before.outcome = [](const Message& m) {
            return m.kind == MessageKind::Raised ? SendResult{SendOutcome::Retry, "down"} : SendResult{};
        };
        before.publish("st1/alarm/07", row("07", A, kStart));
        before.runTo(125s);
        ASSERT_TRUE(before.sent.empty());
        saved = before.engine.save();
    }
    Site after(settings);
    after.clock.at = kStart + 125s;
    ASSERT_EQ(after.engine.restore(saved), std::nullopt);
    after.engine.expectSnapshot();
    // Acknowledged and returned while the notifier was down: no retained row at all.
    after.engine.snapshotDone();
    after.runTo(400s);
    // The retry keeps its time; the follow-up waits behind it.
    EXPECT_EQ(after.sent, (std::vector<std::string>{"130 mailto:ops@plant.example raised L1 st1/07",
                                                    "130 mailto:ops@plant.example acknowledged L1 st1/07"}));
}

TEST(NotifyEngine, RowTopicsSayWhoWasToldAndTheSavedStateRejectsGarbage) {
    EngineSettings settings;
    settings.rules = {fireRule()};
    Site site(settings);
    site.publish("st1/alarm/07", row("07", A, kStart));
    site.runTo(130s);
    // Keyed "station/row"; each lists who was notified, at which level and when, written with the
    // 60-minute offset, and how many messages wait.
    const auto topics = site.engine.rowTopics(60);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics.at("st1/07"),
              R"({"notified":[{"recipient":"mailto:ops@plant.example","level":1,"at":"2026-12-14T03:12:00+01:00"}],"waiting":0})");
    // A second engine on the same clock: restore refuses a bad header, a short record and an empty
    // text, accepts a saved state, and saving again gives the same text.
    Engine other(site.clock);
    EXPECT_TRUE(other.restore("corvanta-notify-state\t1\nincident\tshort\n").has_value());
    EXPECT_TRUE(other.restore("something else\n").has_value());
    EXPECT_TRUE(other.restore("").has_value());
    EXPECT_EQ(other.restore(site.engine.save()), std::nullopt);
    EXPECT_EQ(other.save(), site.engine.save());
}

TEST(NotifyRules, WhichRowsARuleTakes) {
    struct Case {
        std::vector<std::string> stations;
        std::string units;
        std::vector<std::string> kinds;
        std::string station, kind;
        int unit;
        bool matches;
    };
    // Station patterns match a station name or site/station; a row with no unit (-1) passes a unit
    // list; empty kinds take every kind but station-stopped, which must be named.
    const Case cases[] = {
        {{"*"}, "", {}, "line-a", "alarm", 7, true},
        {{"plant/*"}, "", {}, "line-a", "alarm", 7, true},
        {{"other/*"}, "", {}, "line-a", "alarm", 7, false},
        {{"line-?"}, "", {}, "line-b", "alarm", 7, true},
        {{"line-a", "line-c"}, "", {}, "line-b", "alarm", 7, false},
        {{"*"}, "03,07,12-15", {}, "s", "alarm", 13, true},
        {{"*"}, "03,07,12-15", {}, "s", "alarm", 16, false},
        {{"*"}, "03,07,12-15", {}, "s", "line-lost", -1, true},
        {{"*"}, "", {"alarm"}, "s", "no-answer", 7, false},
        {{"*"}, "", {"polling"}, "s", "polling-stalled", -1, true},
        {{"*"}, "", {}, "s", "station-stopped", -1, false},
        {{"*"}, "", {"station-stopped"}, "s", "station-stopped", -1, true},
    };
    for (const Case& c : cases) {
        Rule rule;
        rule.stations = c.stations;
        std::string why;
        // Every units string in the table parses; the empty one sets no unit limit, as the first
        // cases show.
        rule.units = *parseUnitList(c.units, why);
        rule.kinds = c.kinds;
        RowRef ref;
        ref.site = "plant";
        ref.station = c.station;
        ref.kind = c.kind;
        ref.unit = c.unit;
        EXPECT_EQ(rule.matches(ref), c.matches) << c.station << " " << c.kind << " " << c.unit << " " << c.units;
    }
    std::string why;
    // Refused: 64 (the highest unit is 63), a reversed range, an open range, letters and a
    // three-digit unit.
    for (const char* bad : {"64", "7-3", "1-", "a", "003"}) EXPECT_FALSE(parseUnitList(bad, why)) << bad;
    EXPECT_TRUE(patternMatches("a*b*c", "aXbYbZc"));
    EXPECT_FALSE(patternMatches("a*b*c", "aXbYbZ"));
    // A pattern made to backtrack stays linear enough to finish at once.
    EXPECT_FALSE(patternMatches("*a*a*a*a*a*a*a*a*b", std::string(64, 'a')));
}

TEST(NotifyRules, Recipients) {
    for (const char* good : {"mailto:ops@plant.example", "webhook:ntfy", "command:sms", "alertmanager:am"})
        EXPECT_EQ(refuseRecipient(good), std::nullopt) << good;
    for (const char* bad : {"ops@plant.example", "mailto:ops", "mailto:a@b@c", "mailto:ops@x\r\nBcc: all@x",
                            "mailto:<ops@x>", "mailto:ops @x", "webhook:", "sms:123"})
        EXPECT_NE(refuseRecipient(bad), std::nullopt) << bad;
}

TEST(NotifySiteRows, GarbageIsComplainedOfOnceAndLosesNothingElse) {
    Site site(settingsOf({fireRule()}));
    // kMaxRowPayloadBytes + 1 spaces, so with the braces the payload exceeds the bound by three
    // bytes.
    const std::string big(kMaxRowPayloadBytes + 1, ' ');
    // Each wrong in its own way: not JSON, an unknown state, no since, a nested value, too big, a
    // wrong type, an array, a repeated key.
    const std::pair<std::string, std::string> bad[] = {
        {"st1/alarm/07", "not json"},
        {"st1/alarm/08", R"({"row":"08","state":"burning","since":"2026-12-14T02:10:00Z"})"},
        {"st1/alarm/09", R"({"state":"active-unacknowledged"})"},
        {"st1/alarm/10", R"({"state":"active-unacknowledged","since":"2026-12-14T02:10:00Z","x":{"nested":1}})"},
        {"st1/alarm/11", "{" + big + "}"},
        {"st1/status", R"({"online":"yes"})"},
        {"st1/event", "[1,2,3]"},
        {"st1/alarm/12", R"({"state":"active-unacknowledged","since":"2026-12-14T02:10:00Z","state":"x"})"},
    };
    for (const auto& [topic, payload] : bad) site.publish(topic, payload);
    // Published twice yet complained of once, so complaints equal the number of distinct bad
    // payloads.
    for (const auto& [topic, payload] : bad) site.publish(topic, payload);
    EXPECT_EQ(site.complaints.size(), std::size(bad));
    // A good row among them still counts.
    site.publish("st1/alarm/13", row("13", A, kStart));
    // Row 13 still raises at 120 s despite the garbage before it.
    site.runTo(200s);
    EXPECT_EQ(site.sent, std::vector<std::string>{"120 mailto:ops@plant.example raised L1 st1/13"});
}

TEST(NotifySiteRows, TextsWithEscapesComeBackAsTheStationSentThem) {
    Site site(settingsOf({fireRule()}));
    site.publish("st1/alarm/07",
                 R"({"row":"07","unit":7,"state":"active-unacknowledged","since":"2026-12-14T02:10:00Z",)"
                 R"("text":"Fire\r\nBcc: x \u00e9 \ud83d\udd25 \ud800","name":"Hall \"A\""})");
    site.runTo(121s);
    ASSERT_EQ(site.sent.size(), 1u);
    Site check(settingsOf({fireRule()}));
    std::vector<RowChange> changes;
    // Heard directly: JSON escapes come back as UTF-8 bytes with CR/LF kept, an unpaired surrogate
    // is replaced rather than refused, and the kind comes from the topic.
    check.rows.heard("corvanta/v1/plant/st1/alarm/07",
                     R"({"state":"active-unacknowledged","since":"2026-12-14T02:10:00Z","text":"Fire\r\nBcc: x \u00e9 \ud83d\udd25 \ud800","name":"Hall \"A\""})",
                     kStart, changes, check.complaints);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].now->text, "Fire\r\nBcc: x \xc3\xa9 \xf0\x9f\x94\xa5 \xef\xbf\xbd");
    EXPECT_EQ(changes[0].now->name, "Hall \"A\"");
    EXPECT_EQ(changes[0].now->kind, "alarm");
}

TEST(NotifyTimes, Rfc3339) {
    // The same instant written with +01:00, with Z, and with -05:00 plus fractional seconds all
    // parse to kStart; a date alone, month 13, no offset or an offset without colon are refused.
    EXPECT_EQ(parseRfc3339("2026-12-14T03:10:00+01:00"), kStart);
    EXPECT_EQ(parseRfc3339("2026-12-14T02:10:00Z"), kStart);
    EXPECT_EQ(parseRfc3339("2026-12-13T21:10:00.250-05:00"), kStart);
    for (const char* bad : {"", "2026-12-14", "2026-13-14T02:10:00Z", "2026-12-14T02:10:00", "2026-12-14T02:10:00+0100"})
        EXPECT_EQ(parseRfc3339(bad), std::nullopt) << bad;
    EXPECT_EQ(rfc3339At(kStart, -330), "2026-12-13T20:40:00-05:30");
}

}  // namespace
}  // namespace corvanta::notify
