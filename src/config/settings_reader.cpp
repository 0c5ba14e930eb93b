#include "config/settings_table.h"

#include <algorithm>
#include <cctype>

namespace corvanta {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The value part of a key line: blanks around it dropped, a ';' outside
// quotes starting a comment, quoted parts taken as they are with the
// escapes \\ \" \t \n \r \xHH (as QSettings writes them).
std::optional<std::string> unquote(std::string_view raw, std::string& why) {
    std::string value;
    bool quoted = false;
    bool anyQuoted = false;
    std::size_t keptEnd = 0;  // blanks after the last quote or character are dropped
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!quoted && c == ';') break;
        if (c == '"') {
            quoted = !quoted;
            anyQuoted = true;
            keptEnd = value.size();
            continue;
        }
        if (quoted && c == '\\' && i + 1 < raw.size()) {
            const char e = raw[++i];
            switch (e) {
            case '\\': value += '\\'; break;
            case '"': value += '"'; break;
            case 't': value += '\t'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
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
                    return std::nullopt;
                }
                value += static_cast<char>(code);
                break;
            }
            default:
                why = std::string("an unknown escape \\") + e;
                return std::nullopt;
            }
            keptEnd = value.size();
            continue;
        }
        if (!quoted && isBlank(c) && value.empty() && !anyQuoted) continue;
        value += c;
        if (quoted || !isBlank(c)) keptEnd = value.size();
    }
    if (quoted) {
        why = "a quote that is not closed";
        return std::nullopt;
    }
    value.resize(keptEnd);
    return value;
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
    if (unlisted > 0)
        reading.problems.push_back({0, std::string(file) + ": " + std::to_string(unlisted) + " more faults, not listed"});
    return reading;
}

}  // namespace corvanta
