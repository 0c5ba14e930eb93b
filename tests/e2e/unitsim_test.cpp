// The simulator's units on their own: the script steps the end-to-end tests
// do not reach, the clock and the programming menu, and scenario errors.
#include <gtest/gtest.h>

#include "protocol/frames.h"
#include "scenario.h"
#include "unit.h"

namespace corvanta::unitsim {
namespace {

std::vector<std::string> answers(const std::vector<std::string>& lines, int polls) {
    Scenario scenario;
    for (const auto& line : lines) EXPECT_FALSE(addScenarioLine(scenario, line).has_value()) << line;
    Unit unit(5, scenario.scripts[5]);
    std::vector<std::string> replies;
    const auto now = Unit::Clock::now();
    for (int i = 0; i < polls; ++i) {
        const std::string reply = unit.answerPoll(now);
        // Strip the frame so the cases read as texts: "" is no answer.
        replies.push_back(reply.size() >= 6 ? reply.substr(4, reply.size() - 6) : reply);
    }
    return replies;
}

TEST(SimulatedUnit, ScriptStepsAnswerPollByPoll) {
    const std::string nak{NAK};
    EXPECT_EQ(answers({"05 line a", "05 silent 2", "05 text b", "05 loop"}, 7),
              (std::vector<std::string>{"a\r\n", "", "", "b", "a\r\n", "", ""}));
    EXPECT_EQ(answers({"05 text x", "05 stop", "05 text never"}, 3),
              (std::vector<std::string>{"x", "", ""}));
    EXPECT_EQ(answers({"05 wait 0", "05 text now"}, 2), (std::vector<std::string>{"now", nak}));
    EXPECT_EQ(answers({"05 wait 3600", "05 text later"}, 2), (std::vector<std::string>{nak, nak}));
    EXPECT_EQ(answers({"05 loop"}, 2), (std::vector<std::string>{nak, nak}));
}

TEST(SimulatedUnit, ClockReadsBackWhatWasSetInPackedBcd) {
    Unit unit(7, {});
    const std::time_t now = std::time(nullptr);
    ASSERT_TRUE(unit.setClock("290208235958", now));  // 29 Feb 2008, 23:59:58
    EXPECT_EQ(unit.answerReadClock(now), std::string("\x1b[TD\x29\x02\x08\x23\x59\x58"));
    // One second on, the unit's own clock has moved on as well.
    EXPECT_EQ(unit.answerReadClock(now + 2), std::string("\x1b[TD\x01\x03\x08\x00\x00\x00", 10));
    for (const char* bad : {"", "2902082359", "3a0208235958", "291308235958", "290213235958", "310408000000",
                            "290208245958"}) {
        EXPECT_FALSE(unit.setClock(bad, now)) << bad;
    }
    EXPECT_EQ(unit.answerReadClock(now), std::string("\x1b[TD\x29\x02\x08\x23\x59\x58"));
}

TEST(SimulatedUnit, ProgrammingMenuFollowsTheKeys) {
    Unit unit(3, {});
    const auto highlighted = [](const std::string& screen) {
        const auto on = screen.find("\x1b[5m");
        const auto text = screen.find('H', on) + 1;
        return screen.substr(text, screen.find('\x1b', text) - text);
    };
    EXPECT_EQ(unit.answerKey(RemoteKey::Up), "");  // not in the menu yet
    const std::string menu = unit.answerKey(RemoteKey::Programming);
    EXPECT_EQ(menu.substr(0, 4), "\x1b[2J");
    EXPECT_EQ(menu.back(), '>');
    EXPECT_EQ(highlighted(menu), "1 Date and time");
    EXPECT_EQ(highlighted(unit.answerKey(RemoteKey::Down)), "2 Zones");
    EXPECT_EQ(highlighted(unit.answerKey(RemoteKey::Up)), "1 Date and time");
    EXPECT_EQ(highlighted(unit.answerKey(RemoteKey::Up)), "5 Unit address");
    const std::string entry = unit.answerKey(RemoteKey::Enter);
    EXPECT_NE(entry.find("Address set by the DIP switch"), std::string::npos);
    EXPECT_EQ(unit.answerKey(RemoteKey::Down), "");  // no moving inside an entry
    EXPECT_EQ(highlighted(unit.answerKey(RemoteKey::Enter)), "5 Unit address");
    EXPECT_NE(unit.answerKey(RemoteKey::Reset).find("UNIT 03 READY>"), std::string::npos);
    EXPECT_EQ(unit.answerKey(RemoteKey::Down), "");
}

TEST(ScenarioText, ErrorsNameTheLineAndTheProblem) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    const Case cases[] = {
        {"64 nak", "\"64\" is not an address"},
        {"05-03 nak", "is not an address"},
        {"5 nak", "is not an address"},
        {"05 shout hello", "unknown step \"shout\""},
        {"05 line \"open", "quoted text"},
        {"05 line \"bad \\q escape\"", "quoted text"},
        {"05 silent 0", "at least 1"},
        {"05 wait soon", "at least 0"},
        {"05 bad-address x", "two address bytes"},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        const auto error = addScenarioText(scenario, std::string("# first\n") + c.text, "plant.txt");
        ASSERT_TRUE(error.has_value()) << c.text;
        EXPECT_NE(error->find("plant.txt:2: "), std::string::npos) << *error;
        EXPECT_NE(error->find(c.mentions), std::string::npos) << *error;
    }
    Scenario scenario;
    EXPECT_FALSE(addScenarioText(scenario, demoScenarioText(), "demo").has_value());
    for (int unit = 0; unit < kUnitCount; ++unit) EXPECT_EQ(scenario.emulated[unit], unit < 32) << unit;
}

}  // namespace
}  // namespace corvanta::unitsim
