#include "config/settings_table.h"
#include "protocol/counted.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>

#include "supervision/poll_cycle.h"

namespace corvanta {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The escapes of a quoted value, as QSettings writes them: \\ \" \t \n \r
// \xHH. raw[i] is the backslash; i is left on the escape's last character.
bool unescape(std::string_view raw, std::size_t& i, std::string& value, std::string& why) {
    const char e = raw[++i];
    switch (e) {
    case '\\': value += '\\'; return true;
    case '"': value += '"'; return true;
    case 't': value += '\t'; return true;
    case 'n': value += '\n'; return true;
    case 'r': value += '\r'; return true;
    case 'x': {
        int code = 0;
        int digits = 0;
        while (digits < 2 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
            const char h = lower(raw[++i]);
            code = code * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
            ++digits;
        }
        if (digits == 0) {
            why = "\\x without hexadecimal digits";
            return false;
        }
        value += static_cast<char>(code);
        return true;
    }
    default:
        why = std::string("an unknown escape \\") + e;
        return false;
    }
}

// The value part of a key line, blanks around it dropped. A value wholly in
// double quotes is unquoted with QSettings' escapes (so a name may keep
// blanks at its ends, a ';', or quotes of its own: "\"smoke\""). Any other
// value is taken as written, quotes and backslashes included (a name such as
// Detector "smoke" east, a path C:\Logfiles), up to a ';' that starts a
// comment; a ';' between two quotes is part of it.
std::optional<std::string> unquote(std::string_view raw, std::string& why) {
    raw = trim(raw);
    if (!raw.empty() && raw.front() == '"') {
        std::string value;
        std::size_t i = 1;
        for (; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                if (!unescape(raw, i, value, why)) return std::nullopt;
            } else {
                value += raw[i];
            }
        }
        if (i >= raw.size()) {
            why = "a quote that is not closed";
            return std::nullopt;
        }
        const std::string_view rest = trim(raw.substr(i + 1));
        if (rest.empty() || rest.front() == ';') return value;
        // Quoted in part only ("a" b): taken as written, below.
    }
    std::size_t end = raw.size();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '"') {
            const auto closing = raw.find('"', i + 1);
            if (closing != std::string_view::npos) i = closing;
            continue;
        }
        if (raw[i] == ';') {
            end = i;
            break;
        }
    }
    return std::string(trim(raw.substr(0, end)));
}

// A silence shorter than one poll cycle of the range (with a margin) lists
// units that are answering, over and over: refused, naming the least it
// takes. One shorter than three cycles lists a unit that misses a single
// answer: taken, with a warning. The range is another key's, so this is
// looked at once the whole file is read.
void checkSilence(SettingsReading& reading, const std::string& file,
                  const std::function<void(int, std::string)>& problem) {
    const auto found = reading.values.find(std::string_view("Supervision/SilentAfterSeconds"));
    if (found == reading.values.end() || found->second.text.empty()) return;
    const long seconds = std::stol(found->second.text);
    const bool range64 = reading.value("Station/Range") == "64";
    const std::string range = range64 ? "[Station] Range=64 (units 00-63)" : "[Station] Range=32 (units 00-31)";
    // In tenths by hand: the process's locale may write a decimal comma.
    const int tenths = static_cast<int>(pollCycleMs(range64) / 100 + 0.5);
    const std::string cycle = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    const std::string shown = "[Supervision] SilentAfterSeconds=" + found->second.text;
    const int line = found->second.line;
    if (seconds < minimumSilentAfterSeconds(range64)) {
        problem(line, shown + ": it takes at least " + std::to_string(minimumSilentAfterSeconds(range64)) +
                          " with " + range + ", one poll cycle of " + cycle +
                          " s and a margin; a shorter silence lists units that are answering");
        found->second.text.clear();
        return;
    }
    if (seconds < threeCycleSeconds(range64))
        reading.warnings.push_back(
            {line, file + ":" + std::to_string(line) + ": " + shown + ": shorter than three poll cycles (" +
                       std::to_string(threeCycleSeconds(range64)) + " s with " + range +
                       "); a unit that misses one answer is listed as silent"});
}

}  // namespace

SettingsReading readSettingsText(std::string_view text, std::string_view file) {
    return readSettingsText(text, file, settingKeys());
}

SettingsReading readSettingsText(std::string_view text, std::string_view file, SettingTable table) {
    SettingsReading reading;
    long unlisted = 0;
    auto listing = [&] { return reading.problems.size() < kMaxListedSettingProblems; };
    // As compilers say it, which editors and administrators know: file:line: what.
    auto problem = [&](int line, std::string said) {
        if (!listing()) {
            ++unlisted;
            return;
        }
        reading.problems.push_back({line, std::string(file) + ":" + std::to_string(line) + ": " + std::move(said)});
    };
    if (text.size() > kMaxSettingsFileBytes) {
        reading.problems.push_back({0, std::string(file) + ": the file is " + std::to_string(text.size()) +
                                           " bytes; a settings file is at most " +
                                           std::to_string(kMaxSettingsFileBytes)});
        return reading;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    const std::vector<std::string> sections = settingSections(table);
    const auto knownSection = [&](std::string_view name) {
        return std::any_of(table.begin(), table.end(),
                           [&](const SettingKey& key) { return sectionInFamily(key.section, name); });
    };
    std::string section;
    bool sectionKnown = false;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;

        if (line.front() == '[') {
            const auto close = line.find(']');
            const std::string_view after = close == std::string_view::npos ? std::string_view() : trim(line.substr(close + 1));
            if (close == std::string_view::npos || (!after.empty() && after.front() != ';' && after.front() != '#')) {
                problem(number, std::string(line.substr(0, 80)) + " is not a section line ([Name])");
                section.clear();
                sectionKnown = false;
                continue;
            }
            section = std::string(trim(line.substr(1, close - 1)));
            sectionKnown = knownSection(section);
            if (!sectionKnown) {
                const std::string near = listing() ? nearestName(section, sections) : std::string();
                std::string said = "[" + section.substr(0, 80) + "] is not a section";
                if (!near.empty()) {
                    said += "; did you mean [" + near + "]?";
                } else {
                    said += " (the sections are";
                    for (const std::string& name : sections) said += " [" + name + "]";
                    said += ")";
                }
                problem(number, std::move(said));
            }
            continue;
        }

        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(number, "\"" + std::string(line.substr(0, 80)) + "\" is not a line Key=value");
            continue;
        }
        const std::string key(trim(line.substr(0, equals)));
        if (section.empty()) {
            problem(number, key.substr(0, 80) + " is outside any section");
            continue;
        }
        // The section itself was reported; its keys would only repeat it.
        if (!sectionKnown) continue;
        const SettingKey* known = findSettingKey(table, section, key);
        if (known == nullptr) {
            std::string said = key.substr(0, 80) + " is not a key of [" + section + "]";
            const std::string near = listing() ? nearestName(key, settingKeyNames(table, section)) : std::string();
            // A number outside a family's range is near some other number,
            // which would be no help: the range is.
            const SettingKey* family = nullptr;
            for (const SettingKey& k : table) {
                if (!sectionInFamily(k.section, section) || !k.indexed() || key.size() <= k.key.size() ||
                    !sameIgnoringCase(std::string_view(key).substr(0, k.key.size()), k.key))
                    continue;
                if (std::all_of(key.begin() + static_cast<std::ptrdiff_t>(k.key.size()), key.end(),
                                [](char c) { return c >= '0' && c <= '9'; }))
                    family = &k;
            }
            if (family != nullptr && !sameIgnoringCase(near, key)) {
                said += " (its keys are " + indexedKeyName(*family, family->firstIndex) + " to " +
                        indexedKeyName(*family, family->lastIndex) + ")";
            } else if (!near.empty()) {
                said += "; did you mean " + near + "?";
            } else {
                said += " (its keys:";
                for (const SettingKey& k : table) {
                    if (sectionInFamily(k.section, section))
                        said += " " + (k.indexed() ? indexedKeyName(k, k.firstIndex) + ".." + indexedKeyName(k, k.lastIndex)
                                                   : std::string(k.key));
                }
                said += ")";
            }
            problem(number, std::move(said));
            continue;
        }
        const std::string name = section + "/" + key;
        const std::string shown = "[" + section + "] " + key + "=";
        if (const auto earlier = reading.values.find(name); earlier != reading.values.end()) {
            problem(number, shown + " is set a second time (first on line " + std::to_string(earlier->second.line) +
                                ")");
            continue;
        }
        std::string why;
        const auto value = unquote(line.substr(equals + 1), why);
        if (!value) {
            problem(number, shown + std::string(trim(line.substr(equals + 1))).substr(0, 200) + ": " + why);
            continue;
        }
        if (const auto refused = refuseValue(*known, *value)) {
            std::string quoted = value->substr(0, 200);
            for (char& c : quoted) {
                if (static_cast<unsigned char>(c) < 0x20) c = '?';
            }
            problem(number, shown + quoted + ": " + *refused);
            // Marked as given, so that a second line is still a repeat.
            reading.values.emplace(name, SettingValue{std::string(), number});
            continue;
        }
        reading.values.emplace(name, SettingValue{*value, number});
    }
    checkSilence(reading, std::string(file), problem);
    // Said in the order of the file, the checks across keys among the others.
    std::stable_sort(reading.problems.begin(), reading.problems.end(),
                     [](const SettingProblem& a, const SettingProblem& b) {
                         return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
                     });
    if (unlisted > 0)
        reading.problems.push_back({0, std::string(file) + ": " + counted(unlisted, "more fault", "more faults") + ", not listed"});
    return reading;
}

}  // namespace corvanta
