#pragma once
// What the simulated units do, one script of steps per unit.
//
// A scenario is a list of lines "ADDRESSES STEP [ARGUMENT]"; each line appends
// one step to the script of every unit it names. A unit's script runs one step
// per poll addressed to it (a wait spans many polls); when it runs out the
// unit answers NAK, unless it ended with stop or loop. The README lists the steps.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::unitsim {

inline constexpr int kUnitCount = 64;

enum class StepKind {
    Nak,         // nothing to report
    Text,        // a reply with this text (lines, alarm groups, parts of lines)
    Silent,      // no answer to the next count polls
    Stop,        // no answer from now on
    Wait,        // NAK until count seconds have passed since the step began
    Loop,        // start the script again
    Garbage,     // these bytes outside any frame instead of a reply
    NoStx,       // SOH, address, the text where STX belongs, trailer, ETX
    Cut,         // SOH, address, STX, the text, and no trailer or ETX
    BadAddress,  // a reply frame whose address field is the argument's first two bytes
    Babble,      // a reply of count bytes of text without any line end
    Late,        // a reply with this text, count milliseconds after the poll ended
};

// The longest a late reply may wait: less than the station's pause after a poll.
inline constexpr int kMaxLateMs = 40;

struct Step {
    StepKind kind = StepKind::Nak;
    std::string text;
    int count = 0;
};

struct Scenario {
    std::array<bool, kUnitCount> emulated{};
    std::array<std::vector<Step>, kUnitCount> scripts{};
};

// Adds one scenario line; returns an error text, or nothing when the line was
// good (blank lines and # comments are good and add nothing).
std::optional<std::string> addScenarioLine(Scenario& scenario, std::string_view line);
// Every line of text; errors name the line number.
std::optional<std::string> addScenarioText(Scenario& scenario, std::string_view text,
                                           std::string_view origin);

// The scenario of --demo: quiet units, some reporting now and then, one alarm
// going on and off about every half minute, addresses 00..31.
std::string_view demoScenarioText();

}  // namespace corvanta::unitsim
