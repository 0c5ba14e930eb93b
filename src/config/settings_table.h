#pragma once
// The settings file: every section and key the station reads, what each
// takes and its default, and a strict reading of an INI text against them.
// One table for the windowed station, the headless one, --check-settings and
// the manual page. Plain C++: the reading is fuzzed.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

enum class SettingType {
    Number,     // a whole number from minimum to maximum
    Choice,     // one of choices ("32|64"), in any case
    Boolean,    // true/false, yes/no, 1/0
    Path,       // an absolute path
    Text,       // UTF-8 text without control characters
    BrokerUrl,  // mqtt://host[:port] or mqtts://host[:port]
    TopicName,  // 1 to 64 characters without / + # or control characters
};

struct SettingKey {
    // A section, or a family of them: "Rule.*" stands for [Rule.fire],
    // [Rule.offline] and every other [Rule.NAME] (sectionInFamily).
    std::string_view section;
    // An indexed key is a family: the prefix ("Com"; "" for [Units]) and a
    // number from firstIndex to lastIndex, written with indexDigits digits
    // (0: as many as it needs).
    std::string_view key;
    SettingType type;
    std::string_view defaultText;  // as --check-settings and the manual show it
    long minimum = 0;              // Number
    long maximum = 0;
    std::string_view choices;      // Choice, separated by '|'
    int firstIndex = -1;           // indexed keys only
    int lastIndex = -1;
    int indexDigits = 0;
    bool reloadable = false;       // SIGHUP reads it again
    std::string_view meaning;      // what the key is, one line

    bool indexed() const { return firstIndex >= 0; }
};

// Every key of the station's settings file, in the order of the file the
// package ships. Each function below that takes no table reads this one.
std::span<const SettingKey> settingKeys();
using SettingTable = std::span<const SettingKey>;
// Whether section belongs to the table's section or family named: itself,
// or for "Rule.*" a name "Rule." followed by 1 to 64 letters, digits, '-' or '_'.
bool sectionInFamily(std::string_view named, std::string_view section);
// "[Station] Port", "[Ports] Com1..Com16", "[Units] 00..63".
std::string keyTitle(const SettingKey& key);
// What a key takes, as a refusal says it: "a whole number from 1 to 16".
std::string whatItTakes(const SettingKey& key);
// The sections in the table's order; the names of a section's keys, each
// member of a family spelled out ("Com1" ... "Com16").
std::vector<std::string> settingSections();
std::vector<std::string> settingKeyNames(std::string_view section);
// The same of another table; a family's sections as "Rule.NAME".
std::vector<std::string> settingSections(SettingTable table);
std::vector<std::string> settingKeyNames(SettingTable table, std::string_view section);
// One member of a family: "Com3", "07".
std::string indexedKeyName(const SettingKey& key, int index);
bool sameIgnoringCase(std::string_view a, std::string_view b);

// A settings file is a short text an administrator writes; anything larger
// is not one and is refused before it is read.
inline constexpr std::size_t kMaxSettingsFileBytes = 256 * 1024;

// Faults listed one by one; past it they are counted in one more line, so
// that a file of nothing but faults costs no more to read than a short one.
inline constexpr std::size_t kMaxListedSettingProblems = 50;

struct SettingProblem {
    int line;  // 1-based; 0 for the file as a whole
    std::string text;
};

struct SettingValue {
    std::string text;  // trimmed, unquoted
    int line;
};

struct SettingsReading {
    // "Section/Key" -> value, for the values the table accepts only.
    std::map<std::string, SettingValue, std::less<>> values;
    // Each fault once, in the order of the file.
    std::vector<SettingProblem> problems;
    // Values taken that are likely a mistake (a silence of fewer than three
    // poll cycles): said by --check-settings and journalled at the start and
    // at a reload, never a reason to refuse the file.
    std::vector<SettingProblem> warnings;

    // The value in force: the file's when it gave an accepted one that is
    // not empty, otherwise nothing (the key's default applies).
    std::optional<std::string> value(std::string_view name) const;
};

// What an absolute path looks like to the values of type Path: "/..." on
// POSIX systems; on Windows "C:\..." (or "C:/..."), "\\server\share\..."
// and, for the ports, a device name such as "COM5". The platform sets it
// once, before the first reading; POSIX until then.
enum class PathStyle { Posix, Windows };
void setSettingsPathStyle(PathStyle style);

// Reads text (the file's bytes) strictly against the table
// (config/settings_reader): sections and keys in their case, a ';' outside
// quotes a comment, quoted values with QSettings' escapes, each key once.
// file names the file in the problems' texts.
SettingsReading readSettingsText(std::string_view text, std::string_view file);
// The same against another program's table (the notifier's); values are
// named "Section/Key" by the section as written ("Rule.fire/Delay").
SettingsReading readSettingsText(std::string_view text, std::string_view file, SettingTable table);

// The key of the table a name "Section/Key" belongs to; null when none.
const SettingKey* findSettingKey(std::string_view section, std::string_view key);
const SettingKey* findSettingKey(SettingTable table, std::string_view section, std::string_view key);

// The value of one key checked against the table; the refusal's reason
// ("it takes a whole number from 1 to 16") when it is not one the key takes.
std::optional<std::string> refuseValue(const SettingKey& key, std::string_view value);

// The nearest of names to name within a small edit distance (any case
// counts as near); empty when none is near enough.
std::string nearestName(std::string_view name, const std::vector<std::string>& names);

}  // namespace corvanta
