// The simulator's units on their own: the script steps the end-to-end tests
// do not reach, the clock and the programming menu, and scenario errors; then
// the built simulator on a pseudo-terminal for its options and trace.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <array>
#include <charconv>

#include <gtest/gtest.h>

#include "event_wait.h"
#include "protocol/frames.h"
#include "scenario.h"
#include "station_fixture.h"
#include "unit.h"

namespace corvanta::unitsim {
namespace {

// What the station's remote screen makes of a unit's terminal stream: 11 rows
// of 41 cells, each empty or holding one character, white or not. Written
// from the stream's rules on purpose, not taken from the station, so that the
// menu is checked against the rules themselves.
class RemoteScreenModel {
public:
    void feed(std::string_view stream) {
        for (const char c : stream) step(c);
    }
    // The rows that hold anything, as "NN|cells" with empty cells as blanks
    // and each white stretch between "{" and "}".
    std::string rows() const {
        std::string dump;
        for (int r = 0; r < kRows; ++r) {
            int end = kCols;
            while (end > 0 && text_[r][end - 1] == 0) --end;
            if (end == 0) continue;
            dump += (r < 9 ? " " : "") + std::to_string(r + 1) + "|";
            for (int c = 0; c < end; ++c) {
                if (white_[r][c] && (c == 0 || !white_[r][c - 1])) dump += '{';
                dump += text_[r][c] == 0 ? ' ' : text_[r][c];
                if (white_[r][c] && (c + 1 == end || !white_[r][c + 1])) dump += '}';
            }
            dump += '\n';
        }
        return dump;
    }
    // Characters of text runs that fell outside the grid, in order.
    const std::string& offGrid() const { return offGrid_; }
    bool highlight() const { return highlight_; }

private:
    static constexpr int kRows = 11;
    static constexpr int kCols = 41;
    enum class State { Idle, Escape, Sequence, Text };

    void step(char c) {
        switch (state_) {
        case State::Idle:
            if (c == ESC) state_ = State::Escape;
            break;
        case State::Escape:
            state_ = c == '[' ? State::Sequence : State::Idle;
            sequence_.clear();
            break;
        case State::Sequence:
            sequence_ += c;
            if (sequence_.size() == 2) {
                command();
            } else if (c == 'H') {
                const auto semicolon = sequence_.find(';');
                if (semicolon != std::string::npos) {
                    number(sequence_.substr(0, semicolon), row_);
                    number(sequence_.substr(semicolon + 1, sequence_.size() - semicolon - 2), col_);
                }
                state_ = semicolon != std::string::npos ? State::Text : State::Idle;
            } else if (sequence_.size() > 6) {
                state_ = State::Idle;
            }
            break;
        case State::Text:
            if (c == ESC) {
                state_ = State::Escape;
            } else {
                draw(c);
            }
            break;
        }
    }
    void command() {
        if (sequence_ == "2J") {
            text_ = {};
            white_ = {};
        } else if (sequence_ == "5m" || sequence_ == "4m" || sequence_ == "0m") {
            highlight_ = sequence_ != "0m";
        } else {
            return;  // no command: the sequence goes on collecting
        }
        state_ = State::Idle;
    }
    static void number(std::string_view digits, int& into) {
        int value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc() && end == digits.data() + digits.size()) into = value;
    }
    void draw(char c) {
        if (c == '@') {
            c = highlight_ ? '+' : '>';
            highlight_ = false;
        }
        if (row_ >= 1 && row_ <= kRows) {
            if (col_ >= 0 && col_ < kCols) {
                text_[row_ - 1][col_] = c;
                white_[row_ - 1][col_] = highlight_;
            } else {
                offGrid_ += c;
            }
            ++col_;
        } else {
            offGrid_ += c;
        }
        if (c == '>') state_ = State::Idle;
    }

    std::array<std::array<char, kCols>, kRows> text_{};
    std::array<std::array<bool, kCols>, kRows> white_{};
    State state_ = State::Idle;
    std::string sequence_;
    int row_ = 0;
    int col_ = 0;
    bool highlight_ = false;
    std::string offGrid_;
};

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

// The menu's screens as the station shows them, one key after another on the
// same screen; the bytes of two of them are pinned as well, since the screen
// cannot tell "5m" from "4m" nor an "@" drawn as ">" from a ">".
TEST(SimulatedUnit, ProgrammingMenuScreensAsTheStationShowsThem) {
    const std::string menuOnDate =
        " 1| PROGRAMMING  UNIT 03\n"
        " 3|  {1 Date and time}\n"
        " 4|  2 Zones\n"
        " 5|  3 Outputs\n"
        " 6|  4 Event log\n"
        " 7|  5 Unit address\n"
        "11| Up/Down Enter Reset>\n";
    const std::string menuOnZones =
        " 1| PROGRAMMING  UNIT 03\n"
        " 3|  1 Date and time\n"
        " 4|  {2 Zones}\n"
        " 5|  3 Outputs\n"
        " 6|  4 Event log\n"
        " 7|  5 Unit address\n"
        "11| Up/Down Enter Reset>\n";
    const auto zones = [](const std::string& input, const std::string& saved) {
        return " 1| UNIT 03\n"
               " 3| {2 Zones}\n"
               " 5| Armed: " + (input.empty() ? "+" : "{" + input + "}+") + "\n"
               " 7| Saved: " + saved + "\n"
               "11| /B erase /X save Enter back>\n";
    };
    struct Step {
        RemoteKey key;
        std::string rows;  // empty: the unit does not answer
        std::string offGrid;
        std::string wire;  // when given, the exact stream
    };
    const std::string menuOff = "ROW 12 HIDDEN>";
    const std::string zonesOff = "EDIT>";
    const Step steps[] = {
        {RemoteKey::Programming, menuOnDate, menuOff,
         "\x1b[2J\x1b[1;1HPROGRAMMING  UNIT 03\x1b[12;1HROW 12 HIDDEN>"
         "\x1b[5m\x1b[3;2H1 Date and time\x1b[0m\x1b[4;2H2 Zones\x1b[5;2H3 Outputs"
         "\x1b[6;2H4 Event log\x1b[7;2H5 Unit address\x1b[11;1HUp/Down Enter Reset>"},
        {RemoteKey::Enter,
         " 1| UNIT 03\n"
         " 3| {1 Date and time}\n"
         " 5| Set from the station's clock dialog\n"
         "11| Enter: back>\n", "", ""},
        {RemoteKey::EraseCharacter, "", "", ""},  // nothing to edit here
        {RemoteKey::Enter, menuOnDate, menuOff, ""},
        {RemoteKey::SaveStringInput, "", "", ""},
        {RemoteKey::Down, menuOnZones, menuOff, ""},
        {RemoteKey::Enter, zones("12345678", "12345678"), zonesOff,
         "\x1b[2J\x1b[1;1HUNIT 03\x1b[4m\x1b[3;1H2 Zones\x1b[0m\x1b[3;41HEDIT>"
         "\x1b[5;1HArmed: \x1b[5m\x1b[5;8H12345678@\x1b[7;1HSaved: 12345678"
         "\x1b[11;1H/B erase /X save Enter back@"},
        {RemoteKey::Up, "", "", ""},  // no moving inside an entry
        {RemoteKey::EraseCharacter, zones("1234567", "12345678"), zonesOff, ""},
        {RemoteKey::EraseCharacter, zones("123456", "12345678"), zonesOff, ""},
        {RemoteKey::SaveStringInput, zones("123456", "123456"), zonesOff, ""},
        {RemoteKey::EraseCharacter, zones("12345", "123456"), zonesOff, ""},
        // Leaving drops the input that was not saved; the entry opens on the saved zones.
        {RemoteKey::Enter, menuOnZones, menuOff, ""},
        {RemoteKey::Enter, zones("123456", "123456"), zonesOff, ""},
        {RemoteKey::Reset, " 1| UNIT 03 READY>\n", "", "\x1b[2J\x1b[1;1HUNIT 03 READY>"},
        {RemoteKey::EraseCharacter, "", "", ""},
    };
    Unit unit(3, {});
    RemoteScreenModel screen;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const std::string stream = unit.answerKey(step.key);
        if (step.rows.empty()) {
            EXPECT_EQ(stream, "");
            continue;
        }
        if (!step.wire.empty()) {
            EXPECT_EQ(stream, step.wire);
        }
        const std::size_t offBefore = screen.offGrid().size();
        screen.feed(stream);
        EXPECT_EQ(screen.rows(), step.rows);
        EXPECT_EQ(screen.offGrid().substr(offBefore), step.offGrid);
        // An attribute left on would whiten the next screen's plain text.
        EXPECT_FALSE(screen.highlight());
    }
}

// Erasing stops at an empty input, which still shows its "+" and can be
// saved; the next Programming does not bring the zones back.
TEST(SimulatedUnit, ZonesCanBeErasedToNothingAndSaved) {
    Unit unit(3, {});
    for (const RemoteKey key : {RemoteKey::Programming, RemoteKey::Down, RemoteKey::Enter}) {
        unit.answerKey(key);
    }
    for (int i = 0; i < 9; ++i) unit.answerKey(RemoteKey::EraseCharacter);
    RemoteScreenModel screen;
    screen.feed(unit.answerKey(RemoteKey::SaveStringInput));
    EXPECT_NE(screen.rows().find(" 5| Armed: +\n 7| Saved: \n"), std::string::npos) << screen.rows();
    for (const RemoteKey key : {RemoteKey::Programming, RemoteKey::Down, RemoteKey::Enter}) {
        screen.feed(unit.answerKey(key));
    }
    EXPECT_NE(screen.rows().find(" 5| Armed: +\n"), std::string::npos) << screen.rows();
}

// Both the start of --clock and a Set clock go through local time, so a unit
// reads back exactly the fields it was given.
TEST(SimulatedUnit, ClockStartTextIsALocalDateAndTimeOfThisCentury) {
    struct Case {
        const char* text;
        const char* bcd;  // the six reply bytes; nullptr: refused
    };
    const Case cases[] = {
        {"2007-08-22 16:50:05", "\x22\x08\x07\x16\x50\x05"},
        {"2008-02-29 23:59:59", "\x29\x02\x08\x23\x59\x59"},
        {"2000-01-01 00:00:00", "\x01\x01"},  // and four zero bytes
        {"2099-12-31 23:59:59", "\x31\x12\x99\x23\x59\x59"},
        {"2007-02-29 12:00:00", nullptr},
        {"2007-04-31 12:00:00", nullptr},
        {"2007-13-01 12:00:00", nullptr},
        {"2007-00-10 12:00:00", nullptr},
        {"2007-08-00 12:00:00", nullptr},
        {"2007-08-22 24:00:00", nullptr},
        {"2007-08-22 16:60:00", nullptr},
        {"1999-12-31 23:59:59", nullptr},
        {"2100-01-01 00:00:00", nullptr},
        {"2007-8-22 16:50:05", nullptr},
        {"2007-08-22T16:50:05", nullptr},
        {"2007-08-22 16:50", nullptr},
        {"2007-08-22 16:50:05 ", nullptr},
        {"", nullptr},
    };
    const std::time_t now = std::time(nullptr);
    for (const Case& c : cases) {
        const auto time = parseClockTime(c.text);
        ASSERT_EQ(time.has_value(), c.bcd != nullptr) << c.text;
        if (!time) continue;
        Unit unit(5, {});
        unit.setClockTime(*time, now);
        std::string expected = std::string("\x1b[TD") + c.bcd;
        expected.resize(10, '\0');  // a C string cannot hold the zero bytes
        EXPECT_EQ(unit.answerReadClock(now), expected) << c.text;
    }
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
        {"05 late 41 \"x\"", "0 to 40"},
        {"05 late soon x", "0 to 40"},
        {"05 late 3 \"open", "0 to 40"},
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

namespace corvanta::e2e {
namespace {

using namespace std::chrono_literals;

// The built simulator on its pseudo-terminal, with the test in the station's
// place on the other end of the link.
class UnitsimOverPty : public StationOverPty {
protected:
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        StationOverPty::TearDown();
    }
    void openLine() {
        fd_ = ::open(linkPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        termios attributes{};
        ASSERT_EQ(::tcgetattr(fd_, &attributes), 0);
        ::cfmakeraw(&attributes);
        ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &attributes), 0);
    }
    // Sends a frame to unit 05 and collects the answer until it is expectedSize
    // bytes long, or for a short while when none is expected.
    std::string exchange(std::string_view payload, std::size_t expectedSize) {
        const std::string frame = buildFrame("05", payload);
        EXPECT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        std::string answer;
        const auto complete = [&] {
            char buffer[512];
            ssize_t got;
            while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
            return expectedSize > 0 && answer.size() >= expectedSize;
        };
        waitFor(complete, expectedSize > 0 ? 5000ms : 300ms);
        return answer;
    }
    // The trace line right after the first one that contains text, without
    // its time of day ("hh:mm:ss.uuuuuu ").
    std::string traceLineAfter(const std::string& text) {
        const auto next = [&]() -> std::string {
            const int at = traceLineOf(text);
            if (at < 0 || static_cast<std::size_t>(at) + 1 >= trace.size()) return {};
            const std::string& line = trace[static_cast<std::size_t>(at) + 1];
            return line.size() > 16 ? line.substr(16) : line;
        };
        waitFor([&] { return !next().empty(); }, 5000ms);
        return next();
    }

    int fd_ = -1;
};

// The clock option in a zone with summer time, where mixing up local time and
// UTC would shift the hour; the trace shows a Set clock's effect, also when
// the unit refuses the date.
TEST_F(UnitsimOverPty, ClockStartsAtTheGivenLocalTimeAndTraceShowsEachSetClock) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    simulator.setProcessEnvironment(environment);
    startSimulator({"05 nak"}, {"--clock", "2007-08-22 16:50:05"});
    openLine();

    const std::string started = exchange(kReadClockPayload, 10);
    ASSERT_EQ(started.size(), 10u);
    EXPECT_EQ(started.substr(0, 9), "\x1b[TD\x22\x08\x07\x16\x50");
    EXPECT_GE(started[9], '\x05');
    EXPECT_LE(started[9], '\x07');  // seconds since the start, in BCD

    EXPECT_EQ(exchange("<SETTIME251207134530", 0), "");
    EXPECT_EQ(traceLineAfter("<- 05 set clock <SOH>"), "== 05 unit clock 25 12 07 13 45 30");
    EXPECT_EQ(exchange("<SETTIME310207000000", 0), "");
    const std::string refused = traceLineAfter("<- 05 set clock (not a valid date)");
    EXPECT_EQ(refused.substr(0, 33), "== 05 unit clock 25 12 07 13 45 3") << refused;
}

TEST_F(UnitsimOverPty, ClockThatIsNoDateStopsTheStart) {
    simulator.start(QStringLiteral(CORVANTA_UNITSIM),
                    {"--link", linkPath, "-e", "05 nak", "--clock", "2007-02-29 12:00:00"});
    ASSERT_TRUE(simulator.waitForFinished(5000));
    EXPECT_EQ(simulator.exitCode(), 2);
    EXPECT_NE(simulator.readAllStandardError().indexOf("--clock wants a local time"), -1);
    EXPECT_FALSE(QFileInfo::exists(linkPath));
}

// Started bare from a terminal, the simulator says where to read on.
TEST(UnitsimCommandLine, WithoutArgumentsPointsAtHelpAndHelpAtTheManualPage) {
    QProcess bare;
    bare.start(QStringLiteral(CORVANTA_UNITSIM), {});
    ASSERT_TRUE(bare.waitForFinished(5000));
    EXPECT_EQ(bare.exitCode(), 2);
    const QString said = QString::fromLocal8Bit(bare.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Try 'corvanta-unitsim --help'."))) << said.toStdString();

    QProcess help;
    help.start(QStringLiteral(CORVANTA_UNITSIM), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromLocal8Bit(help.readAllStandardOutput());
    EXPECT_TRUE(usage.contains(QStringLiteral("corvanta-unitsim(1)"))) << usage.toStdString();
}

// The line carries every key to the menu, "/X" and "/B" each to its own action.
TEST_F(UnitsimOverPty, KeysOverTheLineGetTheMenuStreams) {
    startSimulator({"05 nak"});
    openLine();
    unitsim::Unit twin(5, {});
    for (const RemoteKey key : {RemoteKey::Programming, RemoteKey::Down, RemoteKey::Enter,
                                RemoteKey::EraseCharacter, RemoteKey::SaveStringInput, RemoteKey::Reset}) {
        const std::string expected = twin.answerKey(key);
        EXPECT_EQ(exchange(kKeyPayloads[static_cast<std::size_t>(key)], expected.size()), expected)
            << kKeyPayloads[static_cast<std::size_t>(key)];
    }
}

}  // namespace
}  // namespace corvanta::e2e
