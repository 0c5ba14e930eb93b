// The journal as an audit trail, seen from the site: the real program without
// windows against the unit simulator and a real mosquitto. A flood of refused
// commands folds only itself; the acknowledgement after it and the lost line
// are in the journal file and on the event topic alike; the units it heard
// are red on the bus while the line is lost.
#include "site_harness.h"

#include <sstream>

#include "protocol/frames.h"

namespace corvanta {
namespace {

using namespace site_test;
using namespace std::chrono_literals;
using engine_test::waitFor;

#ifdef CORVANTA_STATION
class SiteJournalTest : public SiteBusTest {
protected:
    // The journal's lines, each cut to "EVENT unit" (the part both carry alike).
    std::vector<std::string> journalEvents() {
        std::vector<std::string> events;
        std::istringstream lines(journal());
        for (std::string line; std::getline(lines, line);) {
            // "YYYY-MM-DD hh:mm:ss EVENT line|unit NN[: text]"
            const auto event = line.find(' ', 11) + 1;
            const auto unitEnd = line.find(':', event);
            events.push_back(line.substr(event, unitEnd == std::string::npos ? line.find('\r', event) - event
                                                                              : unitEnd - event));
        }
        return events;
    }
    // The event topic's messages in the same form.
    static std::vector<std::string> busEvents(Subscriber& site) {
        static const std::regex form(R"re("event":"([A-Z-]+)","unit":(null|\d+),)re");
        std::vector<std::string> events;
        for (const auto& m : site.messages()) {
            std::smatch found;
            if (m.topic != kPrefix + "event" || !std::regex_search(m.payload, found, form)) continue;
            const std::string unit = found[2] == "null" ? "line" : "unit " + twoDigitText(std::stoi(found[2]));
            events.push_back(found[1].str() + " " + unit);
        }
        return events;
    }
    static long count(const std::vector<std::string>& events, const std::string& event) {
        return std::count(events.begin(), events.end(), event);
    }
    static long count(const std::string& text, const std::string& part) {
        long n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(SiteJournalTest, AFloodOfRefusedCommandsFoldsNeitherTheAcknowledgementAfterItNorTheLostLine) {
    Broker broker(dir.path());
    ASSERT_NO_FATAL_FAILURE(broker.start());
    ASSERT_NO_FATAL_FAILURE(startSimulator({"05 wait 1", "05 stop"}));
    const QString path = dir.filePath(QStringLiteral("station.ini"));
    writeSettings(path, broker.port(), QStringLiteral("AcceptCommands=true"));
    Subscriber site(broker.port());
    pid_t station = spawn({CORVANTA_STATION, "--headless", "--settings", path.toStdString()});
    ASSERT_GT(station, 0);
    ASSERT_TRUE(waitFor([&] { return site.lastHas("alarm/05-silent", "active-unacknowledged"); }, 30s));

    // Anyone allowed to publish commands, sending what is no command.
    for (int i = 0; i < 25; ++i) site.publish("cmd/ack", R"({"row":)");
    const auto results = [&] {
        long n = 0;
        for (const auto& m : site.messages()) n += m.topic == kPrefix + "cmd/result";
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return results() == 25; }, 30s)) << results();
    site.publish("cmd/ack", R"({"row":"05-silent","by":"ann"})");
    ASSERT_TRUE(waitFor([&] { return site.lastHas("alarm/05-silent", R"("acknowledgedBy":"ann")"); }, 30s));
    // The line unplugged and plugged in again.
    ASSERT_EQ(::kill(simulator, SIGUSR1), 0);
    ASSERT_TRUE(waitFor([&] { return count(busEvents(site), "LINE-BACK line") == 1; }, 30s));

    const std::string text = journal();
    EXPECT_EQ(count(text, R"(SITE-COMMAND line: ack from the site by "": refused)"), 20) << text;
    EXPECT_EQ(count(text, R"(SITE-COMMAND line: ack "05-silent" from the site by "ann": carried out)"), 1) << text;
    EXPECT_EQ(count(text, " ACKNOWLEDGED unit 05: No answer since the station started; by ann\r\n") +
                  count(text, " ACKNOWLEDGED unit 05: No answer for 2 s; by ann\r\n"),
              1)
        << text;
    EXPECT_EQ(count(text, " LINE-LOST line: "), 1) << text;
    EXPECT_EQ(count(text, " LINE-BACK line: "), 1) << text;
    // The event topic carries what the file carries, in the same order.
    std::vector<std::string> bus;
    ASSERT_TRUE(waitFor([&] {
        bus = busEvents(site);
        return bus == journalEvents();
    })) << "journal:\n" << text << "bus: " << bus.size() << " events";
    EXPECT_EQ(count(bus, "ACKNOWLEDGED unit 05"), 1);
    EXPECT_EQ(count(bus, "SITE-COMMAND line"), 21);
    EXPECT_EQ(count(bus, "LINE-LOST line"), 1);

    // Meanwhile the units it heard were red on the bus as at the desk, and
    // each is coloured again by its next answer.
    std::string lost;
    for (const auto& m : site.messages())
        if (m.topic == kPrefix + "unit/03/state" && m.payload.find(R"("unheard":"line-lost")") != std::string::npos)
            lost = m.payload;
    EXPECT_NE(lost.find(R"("indicator":"red","silent":false,)"), std::string::npos) << lost;
    EXPECT_TRUE(waitFor([&] {
        return site.lastHas("unit/03/state", R"("indicator":"yellow")") && !site.lastHas("unit/03/state", "unheard");
    })) << site.last("unit/03/state");
    end(station);
}
#endif

}  // namespace
}  // namespace corvanta
