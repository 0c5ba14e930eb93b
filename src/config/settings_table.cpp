/*
 * Holds the table of setting keys and the rules that check a value against its key.
 * findSettingKey, settingSections and settingKeyNames look up and list entries, spelling out
 * indexed keys and matching "Name.*" sections as families. refuseValue checks a value by its key's
 * type and explains a refusal in the words whatItTakes builds. normalisedValue gives back yes/no
 * words and choices in the table's spelling, and nearestName suggests a close name for a misspelt
 * one. The path style decides both what counts as an absolute path and how that requirement is
 * worded.
 */
#include "config/settings_table.h"
#include "config/normalised_value.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <climits>

#include "site/site_bus.h"

namespace corvanta {

namespace {

using T = SettingType;

// Written by setSettingsPathStyle and read by absolutePath and whatItTakes; it stays Posix until
// set. Relaxed ordering suffices because only this one value is shared, with no other data
// published alongside it.
std::atomic<PathStyle> pathStyle{PathStyle::Posix};

bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// COM1 to COM256, any case: what Windows calls a serial port.
bool comPortName(std::string_view value) {
    // A name is four to six characters: COM plus one to three digits. The prefix is compared after
    // upper-casing, so com7 and Com7 pass.
    if (value.size() < 4 || value.size() > 6) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(value[i])) != "COM"[i]) return false;
    }
    int number = 0;
    for (const char c : value.substr(3)) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    // A leading zero is refused (COM05), and the number must fall in 1..256: COM256 passes, while
    // COM257 and COM0 do not.
    return value[3] != '0' && number >= 1 && number <= 256;
}

// value is never empty here, because refuseValue returns on an empty value before any type check,
// so front() always has a character to read.
bool absolutePath(const SettingKey& key, std::string_view value) {
    // Under Posix only a leading '/' counts, so a drive path such as C:\Logfiles is refused there.
    if (pathStyle.load(std::memory_order_relaxed) == PathStyle::Posix) return value.front() == '/';
    // A drive's root and below; a share, or a device (\\.\COM12).
    if (value.size() >= 3 && asciiLetter(value[0]) && value[1] == ':' && (value[2] == '\\' || value[2] == '/'))
        return true;
    if (value.size() >= 3 && value[0] == '\\' && value[1] == '\\') return true;
    // A bare port name like COM5 counts only for keys of the [Ports] section; the same text in
    // [Logs] Folder is refused.
    return std::string_view(key.section) == "Ports" && comPortName(value);
}

// Each entry gives section, key, type, the default as the operator is told it, a number's bounds,
// the '|'-separated choices, an indexed key's first and last index and digit count, and a
// description. Ports/Com is indexed 1 to 16 without padding (Com1..Com16). The Units key has an
// empty name and two-digit indices, so its keys are 00 to 63. Lookups return the first entry that
// fits, and lists follow this order.
constexpr std::array kKeys{
    SettingKey{"Station", "Port", T::Number, "1", 1, 16, {}, -1, -1, 0, false,
               "the port (ComN) the headless station opens"},
    SettingKey{"Station", "Range", T::Choice, "32", 0, 0, "32|64", -1, -1, 0, false,
               "the address range: 32 (units 00-31) or 64 (00-63)"},
    SettingKey{"Station", "Timing", T::Choice, "Xp", 0, 0, "Xp|98/Me", -1, -1, 0, false,
               "Xp: settle waits around each frame; 98/Me: none"},
    SettingKey{"Ports", "Com", T::Path, "/dev/ttyS<N-1>", 0, 0, {}, 1, 16, 0, false,
               "the serial device of port N"},
    SettingKey{"Logs", "Folder", T::Path, "~/Logfiles", 0, 0, {}, -1, -1, 0, false,
               "the log folder: day folders of unit logs, and Events/ for the journal"},
    SettingKey{"Settings", "MainLeft", T::Number, "1000", INT_MIN, INT_MAX, {}, -1, -1, 0, false,
               "the main window's left edge in twips (15 twips = 1 pixel); read, never written"},
    SettingKey{"Settings", "MainTop", T::Number, "1000", INT_MIN, INT_MAX, {}, -1, -1, 0, false,
               "the main window's top edge in twips; read, never written"},
    SettingKey{"Settings", "MainWidth", T::Number, "6500", INT_MIN, INT_MAX, {}, -1, -1, 0, false,
               "the main window's width in twips; read, never written"},
    SettingKey{"Settings", "MainHeight", T::Number, "6500", INT_MIN, INT_MAX, {}, -1, -1, 0, false,
               "the main window's height in twips; read, never written"},
    SettingKey{"Supervision", "SilentAfterSeconds", T::Number, "three poll cycles (5 or 10)", 1, 86400, {}, -1,
               -1, 0, true, "how long a unit or the line may stay silent before the alarm summary lists it"},
    SettingKey{"Units", "", T::Text, "", 0, 0, {}, 0, 63, 2, true, "the unit's name, shown beside it"},
    SettingKey{"Site", "Broker", T::BrokerUrl, "", 0, 0, {}, -1, -1, 0, true,
               "the site's MQTT broker; empty: no site bus"},
    SettingKey{"Site", "Site", T::TopicName, "site", 0, 0, {}, -1, -1, 0, true, "the site's name in the topics"},
    SettingKey{"Site", "Station", T::TopicName, "the host name", 0, 0, {}, -1, -1, 0, true,
               "the station's name in the topics"},
    SettingKey{"Site", "Username", T::Text, "", 0, 0, {}, -1, -1, 0, true, "the broker's user name"},
    SettingKey{"Site", "PasswordFile", T::Path, "", 0, 0, {}, -1, -1, 0, true,
               "the file whose first line is the broker's password"},
    SettingKey{"Site", "CaFile", T::Path, "", 0, 0, {}, -1, -1, 0, true,
               "mqtts: the certificate authorities; empty: the system's"},
    SettingKey{"Site", "CertFile", T::Path, "", 0, 0, {}, -1, -1, 0, true, "mqtts: the client certificate"},
    SettingKey{"Site", "KeyFile", T::Path, "", 0, 0, {}, -1, -1, 0, true, "mqtts: the client certificate's key"},
    SettingKey{"Site", "AcceptCommands", T::Boolean, "false", 0, 0, {}, -1, -1, 0, true,
               "whether acknowledgements and silences from the site are carried out"},
};

// Past this a value is no setting anyone wrote; it is refused, not kept.
constexpr std::size_t kMaxValueBytes = 4096;
// The bound for Text values. whatItTakes quotes the same constant, so the message and the check
// agree.
constexpr std::size_t kMaxTextBytes = 200;

// Goes through unsigned char, because std::tolower is undefined for negative values other than
// EOF, and a byte above 0x7F in a signed char would be negative.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// Affects every later call of refuseValue and whatItTakes for Path keys.
void setSettingsPathStyle(PathStyle style) { pathStyle.store(style, std::memory_order_relaxed); }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first, so std::equal never reads past the end of b. Each pair is
    // lower-cased before comparing, so "RANGE" matches "Range".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string indexedKeyName(const SettingKey& key, int index) {
    // Zero-padded to the key's digit count: the Units key with index 5 gives "05", and Com with
    // index 3 and no padding gives "Com3".
    std::string digits = std::to_string(index);
    while (static_cast<int>(digits.size()) < key.indexDigits) digits.insert(digits.begin(), '0');
    return std::string(key.key) + digits;
}

namespace {

// The index a name of an indexed key carries, or -1.
int indexOf(const SettingKey& key, std::string_view name) {
    // The prefix must match exactly, in case too: "com3" is not found under Com.
    if (name.substr(0, key.key.size()) != key.key) return -1;
    const std::string_view digits = name.substr(key.key.size());
    // At most three digits are allowed, so the index cannot overflow an int.
    if (digits.empty() || digits.size() > 3) return -1;
    // A padded key takes exactly its digit count: under Units "7" is refused and "07" gives 7.
    if (key.indexDigits > 0 && static_cast<int>(digits.size()) != key.indexDigits) return -1;
    // An unpadded key refuses a leading zero, so "Com03" is no alias of "Com3".
    if (key.indexDigits == 0 && digits.size() > 1 && digits.front() == '0') return -1;
    int index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    // An index outside the key's range also gives -1: Com17 is not a key when the range is 1 to
    // 16.
    return index >= key.firstIndex && index <= key.lastIndex ? index : -1;
}

}  // namespace

// A named section ending in ".*" stands for a family. Any other name must equal the section
// exactly, in case too.
bool sectionInFamily(std::string_view named, std::string_view section) {
    if (!named.ends_with(".*")) return named == section;
    const std::string_view stem = named.substr(0, named.size() - 1);  // "Rule."
    // The part after the stem must be 1 to 64 letters, digits, '-' or '_'. "Rule.north-2" belongs
    // to the family of "Rule.*", while "Rule." and "Rule.a b" do not.
    if (section.size() <= stem.size() || section.size() > stem.size() + 64 || !section.starts_with(stem)) return false;
    return std::all_of(section.begin() + static_cast<std::ptrdiff_t>(stem.size()), section.end(), [](char c) {
        return asciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::vector<std::string> settingSections() { return settingSections(kKeys); }

std::vector<std::string> settingSections(SettingTable table) {
    std::vector<std::string> names;
    for (const SettingKey& key : table) {
        std::string name(key.section);
        // A family is listed under a placeholder: "Rule.*" becomes "Rule.NAME".
        if (name.ends_with(".*")) name.replace(name.size() - 1, 1, "NAME");
        // Each section appears once, in the order of its first key in the table.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> settingKeyNames(std::string_view section) { return settingKeyNames(kKeys, section); }

std::vector<std::string> settingKeyNames(SettingTable table, std::string_view section) {
    std::vector<std::string> names;
    for (const SettingKey& key : table) {
        if (!sectionInFamily(key.section, section)) continue;
        if (!key.indexed()) {
            names.emplace_back(key.key);
            continue;
        }
        // An indexed key is spelled out in full so that nearestName can compare a misspelt key
        // with each real one. [Ports] yields Com1 through Com16, and [Units] yields the 64 names
        // 00 to 63.
        for (int index = key.firstIndex; index <= key.lastIndex; ++index) names.push_back(indexedKeyName(key, index));
    }
    return names;
}

namespace {

// Letters put in, left out, changed or swapped with the next one, in any case.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // An optimal string alignment distance over a flat table of (a.size()+1) by (b.size()+1)
    // cells. Cell (i, j) is the cost of turning the first i characters of a into the first j of b.
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    // Turning i characters into none costs i deletions, and turning none into j costs j
    // insertions.
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            // Takes the cheapest of deleting, inserting, or keeping or replacing the last
            // character; letters equal in any case cost nothing.
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // Two neighbouring letters swapped count as one slip: "Prot" against "Port" gives 1,
            // where insertions and deletions alone would need 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    // The last cell holds the distance between the whole strings.
    return at(a.size(), b.size());
}

bool validUtf8WithoutControls(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control characters below 0x20 and DEL are refused. Only lead bytes are tested here,
        // since a continuation byte must be 0x80 to 0xBF anyway.
        if (c < 0x20 || c == 0x7f) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned int point = 0;
        // The lead byte gives how many continuation bytes follow and the code point's top bits: é
        // is C3 A9, so more is 1 and point starts at 0x03. Lead bytes 0x80 to 0xBF and 0xF8 up
        // fall to the final else.
        if ((c & 0xe0) == 0xc0) more = 1, point = c & 0x1fu;
        else if ((c & 0xf0) == 0xe0) more = 2, point = c & 0x0fu;
        else if ((c & 0xf8) == 0xf0) more = 3, point = c & 0x07u;
        else return false;
        // The whole sequence must fit in the text: a lead byte whose continuations would run past
        // the end is refused.
        if (i + static_cast<std::size_t>(more) >= text.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return false;
            // Each continuation adds six bits: for C3 A9, (0x03 << 6) | 0x29 gives 0xE9, which
            // passes the checks below.
            point = (point << 6) | (next & 0x3fu);
        }
        // Overlong forms, surrogates, past U+10FFFF, and the C1 controls.
        static constexpr unsigned int kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast holds the least code point each sequence length may encode, so C0 80 (point 0 in
        // two bytes) is refused as overlong.
        if (point < kLeast[more] || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff ||
            (point >= 0x80 && point <= 0x9f))
            return false;
        // Steps past the lead byte and its continuations.
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

}  // namespace

// The built-in table, as the span the table-taking overloads accept.
std::span<const SettingKey> settingKeys() { return kKeys; }

std::string keyTitle(const SettingKey& key) {
    std::string title = "[" + std::string(key.section) + "] ";
    if (!key.indexed()) return title + std::string(key.key);
    // An indexed key is shown with its range: "[Ports] Com1..Com16" or "[Units] 00..63".
    return title + indexedKeyName(key, key.firstIndex) + ".." + indexedKeyName(key, key.lastIndex);
}

std::string whatItTakes(const SettingKey& key) {
    switch (key.type) {
    case T::Number:
        // A minimum of INT_MIN marks a number without bounds, as on the window geometry keys, so
        // no range is named.
        if (key.minimum == INT_MIN) return "a whole number";
        return "a whole number from " + std::to_string(key.minimum) + " to " + std::to_string(key.maximum);
    case T::Choice: {
        std::string text;
        std::string_view rest = key.choices;
        while (!rest.empty()) {
            const auto bar = rest.find('|');
            const std::string_view one = rest.substr(0, bar);
            // The choices are joined with ", " and the last one with " or ": "32|64" gives "32 or
            // 64", and "a|b|c" gives "a, b or c".
            if (!text.empty()) text += bar == std::string_view::npos ? " or " : ", ";
            text += one;
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
        return text;
    }
    case T::Boolean:
        return "true or false";
    case T::Path:
        // The wording follows the path style so that it names what absolutePath takes; under
        // Windows a [Ports] key also takes a bare COM name.
        if (pathStyle.load(std::memory_order_relaxed) == PathStyle::Windows) {
            return std::string_view(key.section) == "Ports" ? "a port such as COM5, or an absolute path"
                                                            : "an absolute path (such as C:\\Logfiles)";
        }
        return "an absolute path (starting with /)";
    case T::Text:
        return "UTF-8 text of at most " + std::to_string(kMaxTextBytes) + " bytes without control characters";
    case T::BrokerUrl:
        return "mqtt://host[:port] or mqtts://host[:port]";
    case T::TopicName:
        return "a name of 1 to 64 characters without / + # or control characters";
    }
    // Reached only for a type value the switch does not name.
    return {};
}

std::optional<std::string> SettingsReading::value(std::string_view name) const {
    const auto found = values.find(name);
    // An empty text counts as not set. readSettingsText stores a refused value as empty so that a
    // repeat is still caught, and this keeps that empty value from being used.
    if (found == values.end() || found->second.text.empty()) return std::nullopt;
    return found->second.text;
}

const SettingKey* findSettingKey(std::string_view section, std::string_view name) {
    return findSettingKey(kKeys, section, name);
}

const SettingKey* findSettingKey(SettingTable table, std::string_view section, std::string_view name) {
    for (const SettingKey& key : table) {
        if (!sectionInFamily(key.section, section)) continue;
        // The first entry in table order whose section family takes section wins. An indexed key
        // matches by name and index range; any other key matches only by its exact name, in case
        // too.
        if (key.indexed() ? indexOf(key, name) >= 0 : key.key == name) return &key;
    }
    return nullptr;
}

namespace {

// These are compared ignoring case in normalisedValue, so "YES" and "True" pass as well.
constexpr std::string_view kTrueWords[] = {"true", "yes", "1"};
constexpr std::string_view kFalseWords[] = {"false", "no", "0"};

}  // namespace

std::string normalisedValue(const SettingKey& key, std::string_view value) {
    if (key.type == T::Boolean) {
        for (std::string_view word : kTrueWords)
            if (sameIgnoringCase(word, value)) return "true";
        for (std::string_view word : kFalseWords)
            if (sameIgnoringCase(word, value)) return "false";
    }
    if (key.type == T::Choice) {
        std::string_view rest = key.choices;
        while (!rest.empty()) {
            const auto bar = rest.find('|');
            // A choice comes back in the table's spelling: "98/me" gives "98/Me".
            if (sameIgnoringCase(rest.substr(0, bar), value)) return std::string(rest.substr(0, bar));
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
    }
    // Any other type, and a Boolean or Choice value that matches no word, is returned as given.
    return std::string(value);
}

std::optional<std::string> refuseValue(const SettingKey& key, std::string_view value) {
    // Empty is the default, for every key.
    if (value.empty()) return std::nullopt;
    // An oversized value is refused before any type check, and the reason names its size rather
    // than repeating it.
    if (value.size() > kMaxValueBytes) return "it takes " + whatItTakes(key) + ", not " + std::to_string(value.size()) + " bytes";
    switch (key.type) {
    case T::Number: {
        std::string_view digits = value;
        const bool negative = digits.front() == '-';
        // One leading sign is allowed; a lone "+" or "-" leaves no digits and is refused.
        if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
        // At most twelve digits are allowed, so the number built below stays well inside long long
        // and cannot overflow before the range test.
        if (digits.empty() || digits.size() > 12 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "it takes " + whatItTakes(key);
        long long number = 0;
        for (char c : digits) number = number * 10 + (c - '0');
        if (negative) number = -number;
        // "-5" for [Station] Port gives -5, below the least value of 1, so the reason is "it takes
        // a whole number from 1 to 16".
        if (number < key.minimum || number > key.maximum) return "it takes " + whatItTakes(key);
        return std::nullopt;
    }
    case T::Choice: {
        std::string_view rest = key.choices;
        while (!rest.empty()) {
            const auto bar = rest.find('|');
            // Any case of a listed choice is taken: "xp" passes for Timing.
            if (sameIgnoringCase(rest.substr(0, bar), value)) return std::nullopt;
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        }
        return "it takes " + whatItTakes(key);
    }
    case T::Boolean:
        // true and false are the words the documents give; yes, no, 1 and 0
        // are taken as well, as files written so far may hold them.
        if (normalisedValue(key, value) == "true" || normalisedValue(key, value) == "false") return std::nullopt;
        return "it takes " + whatItTakes(key);
    case T::Path:
        // A path must be absolute under the current path style and valid UTF-8 without control
        // characters; failing either gives the same reason.
        if (!absolutePath(key, value) || !validUtf8WithoutControls(value)) return "it takes " + whatItTakes(key);
        return std::nullopt;
    case T::Text:
        // The 200-byte bound counts bytes, not characters, so an accented letter takes two.
        if (value.size() > kMaxTextBytes || !validUtf8WithoutControls(value)) return "it takes " + whatItTakes(key);
        return std::nullopt;
    case T::BrokerUrl: {
        std::string why;
        // parseBrokerUrl's own reason is passed on when it gives one; otherwise the generic
        // wording is used.
        if (!parseBrokerUrl(value, why)) return why.empty() ? "it takes " + whatItTakes(key) : why;
        return std::nullopt;
    }
    case T::TopicName:
        if (!validTopicLevel(value)) return "it takes " + whatItTakes(key);
        // The reserved name is checked for the Station key only, not for Site.
        if (std::string_view(key.key) == "Station" && value == kReservedStationName)
            return "\"notify\" is the notifier's name on the site bus; a station takes another";
        return std::nullopt;
    }
    return std::nullopt;
}

std::string nearestName(std::string_view name, const std::vector<std::string>& names) {
    // Near: a different case, or a slip of a letter or two in a longer name.
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(2, name.size() / 3));
    std::string best;
    // Starts one past the allowed slips, so a candidate is taken only within them; an empty result
    // means none was near.
    std::size_t bestDistance = allowed + 1;
    for (const std::string& candidate : names) {
        // A name whose length is further off than the slips allowed cannot be near.
        const std::size_t apart = name.size() > candidate.size() ? name.size() - candidate.size()
                                                                 : candidate.size() - name.size();
        if (apart > allowed) continue;
        const std::size_t distance = editDistance(name, candidate);
        // The comparison is strict, so among equally near names the first in the list is kept.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace corvanta
