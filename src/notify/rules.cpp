/*
 * Holds the small parsers and matchers behind a rule: station patterns, unit lists, lists split on
 * commas or blanks, recipient checks and kinds taken from row names. Rule::matches ties them
 * together. It tests a row's station against the patterns, then its kind, then its unit, and stops
 * at the first test that fails. parseUnitList and refuseRecipient do not throw; they give the
 * caller a reason as text.
 */
#include "notify/rules.h"

#include <algorithm>

namespace corvanta::notify {

// Greedy wildcard match. On a '*' it records where the star and the name stand; on a later
// mismatch the star takes one more character and matching resumes just after it. Example: pattern
// "st*1" against "st21" records the star with mark 2; '1' fails against '2', so mark becomes 3 and
// '1' matches the last '1'.
bool patternMatches(std::string_view pattern, std::string_view name) {
    // Iterative, with one point to come back to: no pattern makes it run away.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Commas, spaces and tabs all end an item, so "03, 07" and "03 07" both give two items, and runs
// of separators leave no empty item.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::string current;
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!current.empty()) items.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) items.push_back(std::move(current));
    return items;
}

// Each item is one unit or a first-last range of one- or two-digit units up to 63; "7" and "07"
// both give 7, and "12-15" gives the pair (12, 15). An empty text gives an empty list.
std::optional<std::vector<std::pair<int, int>>> parseUnitList(std::string_view text, std::string& why) {
    std::vector<std::pair<int, int>> ranges;
    const auto unit = [](std::string_view digits) -> int {
        if (digits.empty() || digits.size() > 2) return -1;
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return -1;
            value = value * 10 + (c - '0');
        }
        return value <= 63 ? value : -1;
    };
    for (const std::string& item : splitList(text)) {
        // Without a dash, substr(0, npos) is the whole item and last equals first; "12-" or "-5"
        // leave an empty side, which unit() refuses.
        const auto dash = item.find('-');
        const int first = unit(std::string_view(item).substr(0, dash));
        const int last = dash == std::string::npos ? first : unit(std::string_view(item).substr(dash + 1));
        // A reversed range such as 15-12 is refused, not swapped.
        if (first < 0 || last < 0 || last < first) {
            // Only the first 20 characters of the item are quoted, so a long bad entry keeps the
            // reason short.
            why = "\"" + item.substr(0, 20) + "\" is no unit 00 to 63 nor a range of them such as 12-15";
            return std::nullopt;
        }
        ranges.emplace_back(first, last);
    }
    return ranges;
}

// Every mail recipient shares the single channel "mailto", while each webhook, command or
// alertmanager recipient is its own channel.
std::string channelOf(std::string_view recipient) {
    if (recipient.starts_with("mailto:")) return "mailto";
    return std::string(recipient);
}

// Splits at the first colon; without one the scheme is the whole text and the rest is empty, which
// ends in the final refusal.
std::optional<std::string> refuseRecipient(std::string_view recipient) {
    const auto colon = recipient.find(':');
    const std::string_view scheme = recipient.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? std::string_view() : recipient.substr(colon + 1);
    if (scheme == "mailto") {
        const auto at = rest.find('@');
        const bool bad = std::any_of(rest.begin(), rest.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b <= 0x20 || b == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\';
        });
        // Refuses any byte up to space, DEL and the listed punctuation, then needs exactly one '@'
        // with something on both sides and at most 254 characters. "mailto:ops@x" passes;
        // "mailto:@x" and "mailto:a@b@c" do not.
        if (bad || at == std::string_view::npos || at == 0 || at + 1 == rest.size() ||
            rest.find('@', at + 1) != std::string_view::npos || rest.size() > 254)
            return "\"" + std::string(rest.substr(0, 80)) + "\" is no mail address";
        return std::nullopt;
    }
    if (scheme == "webhook" || scheme == "command" || scheme == "alertmanager") {
        // For the named sections only that a name is present is checked here.
        if (rest.empty()) return std::string(scheme) + ": names no section";
        return std::nullopt;
    }
    return "\"" + std::string(recipient.substr(0, 80)) +
           "\" is no recipient (mailto:ADDRESS, webhook:NAME, command:NAME or alertmanager:NAME)";
}

// Two digits such as "07" give alarm; a nine-character name ending in "-silent" gives no-answer,
// so "line-silent" is too long for that test and keeps its own name; any other name is its own
// kind.
std::string kindOfRowName(std::string_view row) {
    if (row.size() == 2 && row[0] >= '0' && row[0] <= '9' && row[1] >= '0' && row[1] <= '9') return "alarm";
    if (row.ends_with("-silent") && row.size() == 9) return "no-answer";
    if (row.starts_with("polling-")) return "polling";
    return std::string(row);  // line-silent, line-lost, log
}

bool Rule::matches(const RowRef& row) const {
    const std::string whole = row.site + "/" + row.station;
    if (!std::any_of(stations.begin(), stations.end(), [&](const std::string& pattern) {
            return patternMatches(pattern, row.station) || patternMatches(pattern, whole);
        }))
        return false;
    // Polling rows carry their own names on the bus; a rule says "polling".
    const std::string kind = row.kind.starts_with("polling") ? "polling" : row.kind;
    // With no kinds named, every kind passes except station-stopped; with kinds named, only those
    // pass, so a clean stop is notified only when a rule lists it.
    if (kinds.empty() ? kind == "station-stopped" : std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return false;
    // A row with unit -1 belongs to no unit and passes any unit list; a row of a unit must fall
    // inside one of the ranges, both ends included.
    if (row.unit >= 0 && !units.empty() &&
        std::none_of(units.begin(), units.end(),
                     [&](const std::pair<int, int>& r) { return row.unit >= r.first && row.unit <= r.second; }))
        return false;
    return true;
}

}  // namespace corvanta::notify
