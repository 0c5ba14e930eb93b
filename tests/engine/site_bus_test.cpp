// The site bus against a real broker: Debian's mosquitto started here on
// 127.0.0.1 and a free port, the line engine against the unit simulator, and
// a libmosquitto client subscribing as a site's dashboard would.
#include "site_harness.h"

namespace corvanta {
namespace {

using namespace site_test;
using namespace std::chrono_literals;
using engine_test::waitFor;

// Unit 05 raises an alarm after a wait, unit 03 sends one line, and unit 09 stops answering. Then
// three commands come from the site and one acknowledgement comes from the station, and every
// result, the summary row and the journal are checked.
TEST_F(SiteBusTest, AlarmsLinesASilentUnitAndAcknowledgementsOnTheirTopics) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    // The steps are keyed by unit number; "09 stop" is what gives the alarm/09-silent row and the
    // silent flag on unit/09/state.
    ASSERT_NO_FATAL_FAILURE(startSimulator({"05 wait 1", "05 alarm-on \"Fire zone 5\"", "03 line \"Door \\xe9\"", "09 wait 1", "09 stop"}));
    // AcceptCommands=true is what lets the site's acks be carried out; the next test leaves it out
    // and every command is refused.
    configure(broker.port(), QStringLiteral("AcceptCommands=true"));
    // Subscribing before the session starts lets the subscriber collect the whole stream, not only
    // what the broker retained.
    Subscriber site(broker.port());
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    EXPECT_TRUE(panelShows(engine, "Site: connected"));

    // The five conditions come true in no fixed order, so all of them are awaited together, and on
    // failure each topic's last payload is printed to show which one was missing.
    ASSERT_TRUE(waitFor([&] {
        // anyHas, not lastHas, for unit 05: blue lasts only until the unit's next answer, so a
        // later state may already have replaced it.
        return site.lastHas("alarm/05", "active-unacknowledged") && site.lastHas("alarm/09-silent", "active") &&
               site.lastHas("unit/09/state", R"("silent":true)") && site.last("unit/03/line") != "<none>" &&
               site.anyHas("unit/05/state", "blue");
    })) << "alarm/05 " << site.last("alarm/05") << "\nalarm/09-silent " << site.last("alarm/09-silent")
        << "\nunit/09/state " << site.last("unit/09/state") << "\nunit/03/line " << site.last("unit/03/line")
        << "\nunit/05/state " << site.last("unit/05/state");
    // The status must match exactly: a timestamp with a UTC offset, port "Com 1", range "00-31", a
    // run id of 16 hex digits, a host and a numeric pid.
    EXPECT_TRUE(std::regex_match(site.last("status"),
                                 std::regex(R"(\{"online":true,"since":"[-0-9T:]+[+-]\d\d:\d\d","version":"[0-9.]+",)"
                                            R"("port":"Com 1","range":"00-31","run":"[0-9a-f]{16}","host":"[^"]+","pid":\d+\})")))
        << site.last("status");
    // The first line on a unit's topic carries seq 1; the text must arrive re-encoded as the
    // second argument shows.
    EXPECT_TRUE(std::regex_match(site.last("unit/03/line"),
                                 std::regex("\\{\"seq\":1,\"time\":\"[^\"]+\",\"unit\":3,\"text\":\"Door \xc3\xa9\"\\}")))
        << site.last("unit/03/line");
    EXPECT_TRUE(site.lastHas("alarm/05", R"("row":"05","unit":5,"state":"active-unacknowledged")"));
    // Before any acknowledgement, both acknowledgement fields are null and the count is 1.
    EXPECT_TRUE(site.lastHas("alarm/05", R"("text":"Fire zone 5","acknowledgedBy":null,"acknowledgedAt":null,"count":1,)"));
    // In alarm until its next answer, which has nothing to report.
    EXPECT_TRUE(site.anyHas("unit/05/state", R"({"unit":5,"indicator":"blue","silent":false,"lastAnswer":")"));

    // From the site, as from the Alarm Summary; and at the station, named by its user.
    site.publish("cmd/ack", R"({"row":"05","by":"ann"})");
    // The station acknowledges the silent row of unit 09 with no user given; the wait below
    // expects the row to name the process's login name instead.
    engine.post(command::Acknowledge{RowKind::NoAnswer, 9, {}});
    // Row 31 lies inside the 00-31 range but has no summary row, so this ack must fail with a
    // reason.
    site.publish("cmd/ack", R"({"row":"31","by":"ann"})");
    // Sent with the retain flag: the station must refuse a retained command rather than act on a
    // stale one that the broker replays.
    site.publish("cmd/silence", R"({"by":"bob"})", true);
    // The silence command was the last one published, so its result appearing is the signal to
    // stop waiting.
    ASSERT_TRUE(waitFor([&] {
        return site.lastHas("alarm/05", R"("acknowledgedBy":"ann")") && site.lastHas("alarm/09-silent", "\"acknowledgedBy\":\"" + processLoginName() + "\"") &&
               site.lastHas("cmd/result", "silence");
    }));
    // The results are gathered in arrival order.
    std::vector<std::string> results;
    for (const auto& m : site.messages())
        if (m.topic == kPrefix + "cmd/result") results.push_back(m.payload);
    // There are exactly three entries, one per site command; the station's own acknowledgement
    // produces no cmd/result.
    const std::vector<std::string> expected{
        R"({"command":"ack","row":"05","ok":true,"reason":null,"id":null,"by":"ann"})",
        R"({"command":"ack","row":"31","ok":false,"reason":"the alarm summary has no row \"31\"","id":null,"by":"ann"})",
        R"({"command":"silence","row":null,"ok":false,"reason":"a retained command is never carried out","id":null,"by":"bob"})"};
    EXPECT_EQ(results, expected);
    RowState state{};
    // inspect hands the callback the engine's parts; the loop picks out unit 5's alarm row from
    // the supervisor.
    engine.inspect([&state](EngineParts& parts) {
        for (const SummaryRow& row : parts.supervisor.rows())
            if (row.kind == RowKind::Alarm && row.unit == 5) state = row.state;
    });
    // Acknowledged but still active, because the script never sends alarm-off for unit 05.
    EXPECT_EQ(state, RowState::ActiveAcknowledged);
    const std::string events = journal();
    // A command carried out is journalled with its source, row and user.
    EXPECT_NE(events.find(R"(SITE-COMMAND line: ack "05" from the site by "ann": carried out)"), std::string::npos) << events;
    // The retained silence command is journalled as refused, with its reason.
    EXPECT_NE(events.find(R"(by "bob": refused, a retained command)"), std::string::npos);
    EXPECT_NE(events.find("SITE-CONNECTED line: mqtt://127.0.0.1:"), std::string::npos);
    // Under MQTT, an empty retained payload deletes the broker's retained message, so later
    // subscribers are not handed the old silence command again.
    site.publish("cmd/silence", "", true);  // the broker forgets the retained command
    // A name that is no command is answered; the clearing above was not one.
    site.publish("cmd/reboot", R"({"by":"ann","id":"r1"})");
    ASSERT_TRUE(waitFor([&] { return site.lastHas("cmd/result", "reboot"); }));
    EXPECT_EQ(site.last("cmd/result"), R"({"command":"reboot","row":null,"ok":false,"reason":"there is no command )"
                                       R"x(\"reboot\" (ack, ack-all, silence)","id":"r1","by":"ann"})x");
    // The journal is read again after the reboot result so that its entry is counted.
    const std::string after = journal();
    long commands = 0;
    for (auto at = after.find("SITE-COMMAND"); at != std::string::npos; at = after.find("SITE-COMMAND", at + 1)) ++commands;
    // Four entries: ack 05, ack 31, the retained silence and reboot. The station's ack and the
    // empty clearing add none.
    EXPECT_EQ(commands, 4) << after;
}

// Without AcceptCommands, both a single ack and ack-all are refused with a reason, and the alarm
// stays unacknowledged.
TEST_F(SiteBusTest, CommandsAreRefusedAndJournalledWhenTheStationTakesNone) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({"05 alarm-on \"Fire zone 5\""}));
    configure(broker.port());
    Subscriber site(broker.port());
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    ASSERT_TRUE(waitFor([&] { return site.lastHas("alarm/05", "active-unacknowledged"); }));
    site.publish("cmd/ack", R"({"row":"05","by":"ann"})");
    site.publish("cmd/ack-all", R"({"by":"ann"})");
    // ack-all was published second, so its result means both commands have been answered.
    ASSERT_TRUE(waitFor([&] { return site.lastHas("cmd/result", "ack-all"); }));
    EXPECT_TRUE(site.lastHas("cmd/result", "AcceptCommands is false"));
    EXPECT_TRUE(site.lastHas("alarm/05", "active-unacknowledged"));
    EXPECT_NE(journal().find(R"(ack-all from the site by "ann": refused, this station takes no commands)"),
              std::string::npos);
}

// Units 01-04 loop sending lines while unit 05 toggles an alarm on timers; the broker is killed
// for ten seconds and restarted with no retained state.
TEST_F(SiteBusTest, ABrokerGoneForTenSecondsMissesNothingAndGetsTheWholeStateBack) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    startSimulator({"01-04 line \"Reading\"", "01-04 loop", "05 wait 4", "05 alarm-on \"Fire zone 5\"", "05 wait 3",
                    "05 alarm-off \"Fire zone 5 reset\"", "05 wait 3", "05 loop"});
    configure(broker.port());
    auto site = std::make_unique<Subscriber>(broker.port());
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    ASSERT_TRUE(waitFor([&] { return site->last("unit/04/line") != "<none>"; }));

    // Messages before this index came while the broker was up, where no repeat is allowed.
    const std::size_t beforeKill = site->messages().size();
    broker.kill();
    // A nonzero waiting count proves the engine queued traffic instead of dropping it while the
    // broker was gone.
    EXPECT_TRUE(waitFor([&] {
        take(engine);
        std::lock_guard lock(panelMutex);
        return !panels.empty() && panels.back().starts_with("Site: no broker (") && panels.back() != "Site: no broker (0 waiting)";
    }));
    // The simulator keeps sending for the whole ten seconds, so the queue grows.
    std::this_thread::sleep_for(10s);
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_TRUE(panelShows(engine, "Site: connected"));
    // Lines go on after the return, and reach the dashboard.
    const std::size_t before = site->messages().size();
    // A loaded machine polls slowly after the reconnect's backlog: the wait is
    // for the lines, not for a rate.
    ASSERT_TRUE(waitFor([&] { return site->messages().size() > before + 20; }, 60s));

    // A dashboard that starts now finds the whole state on a broker that kept nothing.
    // The broker hands the retained topics over one by one, in no order the
    // test may rely on: it waits until all of them came or the time is up.
    Subscriber late(broker.port());
    // Checks units 00-08, returning the numbers without a state as a space-separated list; an
    // empty string means every one is on the broker.
    const auto missingStates = [&late] {
        std::string missing;
        for (int unit = 0; unit < 9; ++unit)  // unit 09 is not in the scenario
            if (late.last("unit/0" + std::to_string(unit) + "/state") == "<none>") missing += " " + std::to_string(unit);
        return missing;
    };
    // This wait asserts nothing; the two checks below report what was missing when time ran out.
    waitFor([&] { return late.last("status") != "<none>" && missingStates().empty(); }, 10s);
    EXPECT_TRUE(late.lastHas("status", R"("online":true)")) << late.last("status");
    EXPECT_EQ(missingStates(), "") << "units without a state on the broker";
    bool alarmRow = false;
    engine.inspect([&alarmRow](EngineParts& parts) {
        for (const SummaryRow& row : parts.supervisor.rows()) alarmRow = alarmRow || row.kind == RowKind::Alarm;
    });
    // The unit 05 alarm comes and goes on timers, so a row may or may not exist now; only if it
    // does must the broker hold alarm/05.
    if (alarmRow) {
        EXPECT_NE(late.last("alarm/05"), "<none>");
    }

    // The reconnect's own journal entry reaches the site with a later batch.
    waitFor([&] {
        const std::string all = journal();
        std::set<std::string> events;
        for (const auto& m : site->messages())
            if (m.topic == kPrefix + "event") events.insert(m.payload);
        return static_cast<long>(events.size()) >= std::count(all.begin(), all.end(), '\n');
    });
    // Every line and every event once, in order, seq without a gap. With
    // QoS 1 a message the broker passed on and died before acknowledging is
    // sent again after the return, and a subscriber drops the copy by its
    // seq; such a copy is the only repeat there may be, at most one window's.
    std::map<std::string, std::uint64_t> lastSeq;
    // A topic and payload pair seen before is a redelivered copy: it is skipped for the seq check
    // and only counted.
    std::set<std::pair<std::string, std::string>> seen;
    std::size_t copies = 0;
    std::set<std::string> runs;
    // The seq is read from the start of the payload; each topic's count starts at 0 in lastSeq, so
    // its first message must be seq 1.
    const std::regex seqOf(R"(^\{"seq":(\d+),)");
    const std::regex runOf(R"re("run":"([0-9a-f]+)")re");
    int lines = 0;
    const std::vector<Subscriber::Message> received = site->messages();
    for (std::size_t i = 0; i < received.size(); ++i) {
        const Subscriber::Message& m = received[i];
        const bool line = m.topic.ends_with("/line");
        if (!line && m.topic != kPrefix + "event") continue;
        if (!seen.emplace(m.topic, m.payload).second) {
            // A repeat is allowed only after the kill, as a QoS 1 redelivery.
            EXPECT_GE(i, beforeKill) << "sent twice while the broker was up: " << m.topic << " " << m.payload;
            ++copies;
            continue;
        }
        std::smatch match;
        ASSERT_TRUE(std::regex_search(m.payload, match, seqOf)) << m.payload;
        const std::uint64_t seq = std::stoull(match[1]);
        EXPECT_EQ(seq, lastSeq[m.topic] + 1) << m.topic << " " << m.payload;
        lastSeq[m.topic] = seq;
        lines += line;
        // Only event payloads name the run, and a reconnect must not start a new one, so exactly
        // one run id is expected.
        if (!line && std::regex_search(m.payload, match, runOf)) runs.insert(match[1]);
    }
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_GT(lines, 20);
    // At most one window of copies, that is, kSiteWindow messages, can be resent after the return.
    EXPECT_LE(copies, static_cast<std::size_t>(kSiteWindow));
    const std::string events = journal();
    EXPECT_NE(events.find("SITE-LOST"), std::string::npos);
    // The journal and the event topic hold the same entries.
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), static_cast<long>(lastSeq[kPrefix + "event"])) << events;
}

// With a 400-byte packet limit, the 600-character line can never be published. It must be dropped
// and journalled, while unit 04's later line still goes through.
TEST_F(SiteBusTest, AMessageTheBrokerWillNeverTakeIsDroppedAndJournalledAndTheRestGoOn) {
    // The broker tells the client the largest packet it takes; a long line is larger.
    Broker broker(dir.path(), "max_packet_size 400\n");
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(
        startSimulator({"03 line \"" + std::string(600, 'x') + "\"", "04 wait 1", "04 line \"After\""}));
    configure(broker.port());
    Subscriber site(broker.port());
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    EXPECT_TRUE(waitFor([&] { return site.lastHas("unit/04/line", "After"); })) << site.last("unit/04/line");
    EXPECT_EQ(site.last("unit/03/line"), "<none>");
    EXPECT_TRUE(site.lastHas("status", R"("online":true)"));
    EXPECT_NE(journal().find("SITE-DROPPED line: the broker takes no message this large on " + kPrefix + "unit/03/line"),
              std::string::npos)
        << journal();
}

TEST_F(SiteBusTest, TlsWithTheRightAuthorityConnectsAndWithAnotherOneSaysTheCertificateIsRejected) {
    const QString d = dir.path();
    const std::string script =
        "cd '" + d.toStdString() + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.crt "
        "-days 2 -subj /CN=SiteCA && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other.key -out other.crt "
        "-days 2 -subj /CN=OtherCA && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 "
        "-extfile san.ext 2>/dev/null >/dev/null";
    // All of openssl's output is discarded; a nonzero exit status stops the test.
    ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0);
    ASSERT_FALSE(HasFatalFailure());
    Broker broker(d, "cafile " + QDir(d).filePath("ca.crt").toUtf8() + "\ncertfile " +
                         QDir(d).filePath("server.crt").toUtf8() + "\nkeyfile " + QDir(d).filePath("server.key").toUtf8() +
                         "\n");
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    // The same broker is tried with each authority file: the signing authority must connect, and
    // the other one must be reported as a certificate rejection.
    for (const auto& [ca, panel] : {std::pair{"ca.crt", "Site: connected"}, std::pair{"other.crt", "Site: certificate rejected"}}) {
        SCOPED_TRACE(ca);
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeSettings(path, broker.port(), QStringLiteral("CaFile=") + QDir(d).filePath(QLatin1String(ca)));
        // The mqtts scheme makes the station connect with TLS.
        QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("Site/Broker"),
                                                       QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()));
        useSettingsFileForTest(path);
        // Clearing the panels makes panelShows judge only this engine's panels.
        panels.clear();
        LineEngine engine(beeper);
        EXPECT_TRUE(panelShows(engine, panel));
    }
}

// A password file readable by group or others must be refused, and the station must keep running
// without the site.
TEST_F(SiteBusTest, APasswordFileOthersCanReadIsRefusedAndTheStationRunsWithoutTheSite) {
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    const QString secret = dir.filePath(QStringLiteral("secret"));
    writeFile(secret, "hunter2-secret\n");
    ::chmod(secret.toLocal8Bit().constData(), 0644);
    // freePort gives an address with no broker behind it; the result depends on the settings check
    // alone.
    configure(freePort(), QStringLiteral("PasswordFile=") + secret);
    LineEngine engine(beeper);
    ASSERT_TRUE(startSession(engine));
    EXPECT_TRUE(panelShows(engine, "Site: settings not usable"));
    // Exactly one message is shown, naming the setting and the reason.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("PasswordFile=" + secret.toStdString()), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("group or others can read it"), std::string::npos) << messages[0];
    const std::string events = journal();
    EXPECT_NE(events.find("SITE-SETTINGS"), std::string::npos);
    // The password file's contents must appear neither in the message nor in the journal.
    for (const std::string& text : {messages[0], events}) EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(SiteBusTest, ABrokerThatWantsAPasswordTakesTheRightOneAndRefusesAWrongOneOnThePanel) {
    const QString users = dir.filePath(QStringLiteral("broker-users"));
    // The password contains a space, so the quoting of settings and files is exercised.
    ASSERT_EQ(std::system(("mosquitto_passwd -b -c '" + users.toStdString() + "' station1 'right-Pw 7' >/dev/null 2>&1")
                              .c_str()),
              0);
    // The later line wins: this broker takes no one without a password.
    Broker broker(dir.path(), "allow_anonymous false\npassword_file " + users.toUtf8() + "\n");
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    const QString secret = dir.filePath(QStringLiteral("secret"));
    for (const auto& [password, panel] : {std::pair{"right-Pw 7", "Site: connected"},
                                          std::pair{"wrong-Pw 8", "Site: refused, Not authorized"}}) {
        SCOPED_TRACE(password);
        writeFile(secret, QByteArray(password) + "\n");
        ::chmod(secret.toLocal8Bit().constData(), 0600);
        configure(broker.port(), QStringLiteral("Username=station1\nPasswordFile=") + secret);
        panels.clear();
        LineEngine engine(beeper);
        EXPECT_TRUE(panelShows(engine, panel));
        std::lock_guard lock(panelMutex);
        // Both passwords contain "Pw", so no panel text may contain it.
        for (const std::string& text : panels) EXPECT_EQ(text.find("Pw"), std::string::npos) << text;
    }
    EXPECT_EQ(journal().find("Pw"), std::string::npos);
}

#ifdef CORVANTA_STATION
// The real program without windows: killed, and ended cleanly.
TEST_F(SiteBusTest, AStationKilledOrEndedReadsOfflineAndAnEndedOneSaysSoAfterItsLastEvent) {
    // SIGKILL must leave the broker's last will; SIGTERM must publish a clean offline status with
    // its reason and time.
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), {});
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        Subscriber site(broker.port());
        pid_t station = spawn({CORVANTA_STATION, "--headless", "--settings", path.toStdString()});
        ASSERT_GT(station, 0);
        // Waiting for unit/00/state as well ensures the station has begun publishing its units
        // before it is ended.
        ASSERT_TRUE(waitFor([&] { return site.lastHas("status", R"("online":true)") && site.last("unit/00/state") != "<none>"; }));
        end(station, signal);
        // A death leaves the last will; a clean stop says so, why and when.
        const std::regex offline(signal == SIGKILL ? std::string(R"(\{"online":false\})")
                                                   : std::string(R"(\{"online":false,"clean":true,"reason":"[^"]*SIGTERM[^"]*",)"
                                                                 R"("since":"[-0-9T:]+[+-]\d\d:\d\d"\})"));
        ASSERT_TRUE(waitFor([&] { return std::regex_match(site.last("status"), offline); }, 10s)) << site.last("status");
        if (signal == SIGTERM) {
            // Its last event went before the offline status, which is the last
            // message. (Clears of what the killed run left are retained, not
            // the stream, and may come between.)
            const auto all = site.messages();
            ASSERT_GE(all.size(), 2u);
            // The offline status must be the final message of a clean stop.
            EXPECT_EQ(all.back().topic, kPrefix + "status");
            const auto lastEvent = std::find_if(all.rbegin(), all.rend(),
                                                [](const Subscriber::Message& m) { return m.topic == kPrefix + "event"; });
            ASSERT_NE(lastEvent, all.rend());
            // The last event before the offline status must be the stop entry.
            EXPECT_NE(lastEvent->payload.find("STATION-STOP"), std::string::npos) << lastEvent->payload;
        }
        // A subscriber that arrives afterwards must be handed the same offline status as a
        // retained message.
        Subscriber late(broker.port());
        EXPECT_TRUE(waitFor([&] { return std::regex_match(late.last("status"), offline); }, 5s)) << late.last("status");
    }
}
#endif

}  // namespace
}  // namespace corvanta
