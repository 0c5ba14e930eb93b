#pragma once
// Which rows notify whom, and when. A rule names stations by pattern, units
// by list and rows by kind; its levels say after how long a row still
// unacknowledged goes to whom; its repeat how often it goes again.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notify/channel.h"

namespace corvanta::notify {

// The kinds a rule may name. "polling" stands for a stopped, paused or
// stalled polling; "station-stopped" is a clean stop, never notified unless
// a rule names it.
inline constexpr std::string_view kKindNames[] = {"alarm", "no-answer", "line-silent", "line-lost",      "log",
                                                  "polling", "station-offline", "conflict", "station-stopped"};

struct Level {
    std::chrono::seconds after{0};        // level 1: the delay; further levels: after the level before
    std::vector<std::string> recipients;  // "mailto:ops@x", "webhook:ntfy", ...
};

struct Rule {
    std::string name;
    std::vector<std::string> stations{"*"};    // patterns with * and ?, against "station" and "site/station"
    std::vector<std::pair<int, int>> units;     // ranges; empty: every unit
    std::vector<std::string> kinds;             // empty: every kind but station-stopped
    std::vector<Level> levels;                  // levels[0] is level 1
    std::chrono::seconds repeat{1800};          // zero: never
    bool notifyNormal = false;

    bool matches(const RowRef& row) const;
};

// '*' any run of characters, '?' any one.
bool patternMatches(std::string_view pattern, std::string_view name);
// "03,07,12-15"; none with why when it is not such a list of units 00 to 63.
std::optional<std::vector<std::pair<int, int>>> parseUnitList(std::string_view text, std::string& why);
// A list parted by commas or blanks, each item trimmed; empty items dropped.
std::vector<std::string> splitList(std::string_view text);
// A recipient's channel: "mailto" for mail, else the recipient itself ("webhook:ntfy").
std::string channelOf(std::string_view recipient);
// Why a recipient cannot be one; none when it is well formed. Mail
// addresses are checked for what would break a mail header or the SMTP
// dialogue (blanks, control characters, <>, more or fewer than one @).
std::optional<std::string> refuseRecipient(std::string_view recipient);
// The kind of a row by its name on the bus, when the payload gives none.
std::string kindOfRowName(std::string_view row);

}  // namespace corvanta::notify
