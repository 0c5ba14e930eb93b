/*
 * Parses scenario text into per-unit scripts: each line that is neither blank nor a comment names
 * one or more unit addresses, a step name and an optional argument. addScenarioText splits the
 * text into numbered lines for error messages. addScenarioLine reads the address field with
 * addresses and the step with stepOf, then appends the step to the script of every listed unit and
 * marks that unit emulated. Parsing stops at the first bad line and returns a message, while the
 * lines before it stay in the scenario.
 */
#include "scenario.h"

#include <cctype>
#include <charconv>

#include "protocol/frames.h"

namespace corvanta::unitsim {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Returns the first word and leaves rest trimmed after it: "  05 line x" gives "05" and leaves
// "line x".
std::string_view nextWord(std::string_view& rest) {
    rest = trimmed(rest);
    std::size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    const auto word = rest.substr(0, end);
    rest = trimmed(rest.substr(end));
    return word;
}

// The whole text must be one integer: "12" gives 12, while "12a" and "" give nothing.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A quoted argument with C escapes (\r \n \t \e \\ \" \xHH), or the bare rest of the line.
std::optional<std::string> textArgument(std::string_view rest) {
    // Unquoted text is taken as it stands, including an empty rest.
    if (rest.empty() || rest.front() != '"') return std::string(rest);
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        // The closing quote must be the last character; anything after it makes the argument
        // malformed.
        if (c == '"') return i + 1 == rest.size() ? std::optional(text) : std::nullopt;
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash at the very end has nothing to escape and fails.
        if (++i == rest.size()) return std::nullopt;
        switch (rest[i]) {
        case 'r': text += '\r'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'e': text += '\x1b'; break;
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'x': {
            // Both hex digits must exist and be valid: in "\x4" the closing quote falls where the
            // second digit belongs, so hexDigit returns -1 and the argument fails.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = hexDigit(rest[i + 1]);
            const int low = hexDigit(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // For example, "1b" gives 1 * 16 + 11 = 27.
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

// "05", "00-31" or "03,05,10-12".
std::optional<std::vector<int>> addresses(std::string_view field) {
    std::vector<int> units;
    while (!field.empty()) {
        const auto comma = field.find(',');
        const auto part = field.substr(0, comma);
        field = comma == std::string_view::npos ? std::string_view{} : field.substr(comma + 1);
        const auto dash = part.find('-');
        const int first = addressNumber(part.substr(0, dash));
        const int last = dash == std::string_view::npos ? first : addressNumber(part.substr(dash + 1));
        // A negative result from addressNumber, a descending range such as "12-10", or an end at
        // or above kUnitCount rejects the whole field.
        if (first < 0 || last < first || last >= kUnitCount) return std::nullopt;
        for (int unit = first; unit <= last; ++unit) units.push_back(unit);
    }
    if (units.empty()) return std::nullopt;
    return units;
}

std::optional<Step> stepOf(std::string_view name, std::string_view rest, std::string& error) {
    // The argument is parsed for every step, so an unclosed quote fails even after a step such as
    // nak that ignores it.
    const auto text = textArgument(rest);
    if (!text) {
        error = "unfinished or malformed quoted text";
        return std::nullopt;
    }
    const std::string alarmOn{ESC, '[', '1', 'a'};
    const std::string alarmOff{ESC, '[', '0', 'a'};
    const std::string lineEnd{CR, LF};
    // With empty text only the escape sequence is sent; otherwise the text follows it and ends
    // with CR LF.
    const auto withLine = [&](const std::string& group) {
        return text->empty() ? group : group + *text + lineEnd;
    };
    // Reads rest as a bare number: "babble" alone gives 200, "silent 0" fails because its lowest
    // is 1, and "wait 0" is accepted.
    const auto counted = [&](StepKind kind, int fallback, int lowest) -> std::optional<Step> {
        const auto count = rest.empty() ? std::optional(fallback) : number(rest);
        if (!count || *count < lowest) {
            error = "expected a number of at least " + std::to_string(lowest);
            return std::nullopt;
        }
        return Step{kind, {}, *count};
    };
    if (name == "nak") return Step{StepKind::Nak, {}, 0};
    if (name == "line") return Step{StepKind::Text, *text + lineEnd, 0};
    if (name == "text") return Step{StepKind::Text, *text, 0};
    if (name == "alarm-on") return Step{StepKind::Text, withLine(alarmOn), 0};
    if (name == "alarm-off") return Step{StepKind::Text, withLine(alarmOff), 0};
    if (name == "silent") return counted(StepKind::Silent, 1, 1);
    if (name == "wait") return counted(StepKind::Wait, 1, 0);
    if (name == "babble") return counted(StepKind::Babble, 200, 1);
    if (name == "stop") return Step{StepKind::Stop, {}, 0};
    // For example, late 500 "Ack" gives a Late step of 500 ms carrying "Ack"; the millisecond word
    // is split off before the text is parsed.
    if (name == "late") {
        std::string_view after = rest;
        const auto ms = number(nextWord(after));
        const auto lateText = textArgument(after);
        if (!ms || *ms < 0 || *ms > kMaxLateMs || !lateText) {
            error = "late needs milliseconds from 0 to " + std::to_string(kMaxLateMs) + " and the text";
            return std::nullopt;
        }
        return Step{StepKind::Late, *lateText, *ms};
    }
    if (name == "loop") return Step{StepKind::Loop, {}, 0};
    if (name == "garbage") return Step{StepKind::Garbage, *text, 0};
    if (name == "no-stx") return Step{StepKind::NoStx, *text, 0};
    if (name == "cut") return Step{StepKind::Cut, *text, 0};
    if (name == "bad-address") {
        // Two characters are the least allowed, because the text must begin with the two address
        // bytes.
        if (text->size() < 2) {
            error = "bad-address needs the two address bytes first";
            return std::nullopt;
        }
        return Step{StepKind::BadAddress, *text, 0};
    }
    error = "unknown step \"" + std::string(name) + "\"";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> addScenarioLine(Scenario& scenario, std::string_view line) {
    std::string_view rest = trimmed(line);
    // Blank lines and lines starting with # add nothing and are not errors.
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    const auto field = nextWord(rest);
    const auto units = addresses(field);
    if (!units) return "\"" + std::string(field) + "\" is not an address or range of 00..63";
    const auto name = nextWord(rest);
    std::string error;
    const auto step = stepOf(name, rest, error);
    if (!step) return error;
    // Runs only after both address and step have parsed, so a bad line leaves the scenario
    // unchanged.
    for (int unit : *units) {
        scenario.emulated[unit] = true;
        scenario.scripts[unit].push_back(*step);
    }
    return std::nullopt;
}

std::optional<std::string> addScenarioText(Scenario& scenario, std::string_view text,
                                           std::string_view origin) {
    int lineNumber = 0;
    // Text ending in a newline adds no extra empty line; a CR before the newline is removed by
    // trimming.
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (auto error = addScenarioLine(scenario, line)) {
            return std::string(origin) + ":" + std::to_string(lineNumber) + ": " + *error;
        }
    }
    return std::nullopt;
}

// Built-in scenario in the same line format, parsed through addScenarioText like any file.
std::string_view demoScenarioText() {
    return R"(# Units 00..31 answer; most have nothing to report.
00-31 nak
# A door contact that opens and closes now and then.
03 wait 8
03 line "Door 3 opened"
03 wait 25
03 line "Door 3 closed"
03 wait 20
03 loop
# A fire zone that goes into alarm and out again about every half minute.
07 wait 15
07 alarm-on "Fire alarm zone 7"
07 wait 30
07 alarm-off "Fire alarm zone 7 reset"
07 wait 15
07 loop
# A unit whose line arrives in two replies.
12 wait 12
12 text "Battery "
12 text "low\r\n"
12 wait 45
12 loop
# A unit that reports two lines in one reply.
20 wait 20
20 text "Mains failed\r\nOn battery\r\n"
20 wait 10
20 line "Mains restored"
20 wait 50
20 loop
)";
}

}  // namespace corvanta::unitsim
