#pragma once
// The words of a notification, the same whichever way it travels: the
// e-mail's subject and body, the webhook's title and text, the command's
// standard input. Every text from the bus passes through cleanText() first,
// so no channel has to trust it.
#include <string>
#include <string_view>

#include "notify/channel.h"

namespace corvanta::notify {

// Longest text kept of one field from the bus (a unit's text, a name, a
// station): the rest is cut at a character boundary and marked with "…".
inline constexpr std::size_t kFieldBound = 500;
// Longest subject line; a long group is summed up as "and N more".
inline constexpr std::size_t kSubjectBound = 200;
// Rows listed in one body; further rows are counted, not listed.
inline constexpr std::size_t kRowsListed = 100;

// Valid UTF-8 of one line: invalid bytes become U+FFFD, control characters
// (CR, LF, TAB, NUL, DEL, C1) a space; at most `bound` bytes.
std::string cleanText(std::string_view text, std::size_t bound = kFieldBound);

// Cuts valid UTF-8 to at most `bound` bytes at a character boundary, with
// "…" where something was cut.
std::string cutText(std::string_view text, std::size_t bound);

// "raised", "escalated", "repeated", "acknowledged", "normal", "held", "resolved".
std::string kindName(MessageKind kind);

// "st1 unit 07 Pump house: Fire zone 7" (cleaned; no site: the subject names it once).
std::string rowTitle(const RowRef& row);
// What became of the row for this message: "acknowledged by ann at 02:14",
// "returned to normal", "not acknowledged since 02:10", ...
std::string rowState(MessageKind kind, const RowRef& row);

// One line: "[plant] st1 unit 07 Pump house: Fire zone 7 - not acknowledged since 02:10".
std::string subjectLine(const Message& message);
// Lines joined by "\n" (no trailing CR): what happened, one line per row
// with its station, unit, name, text, time and state, and the rule.
std::string bodyText(const Message& message);

// "02:14" from an RFC 3339 time as the station wrote it (its own local
// time); the cleaned text itself when it is not one.
std::string clockOf(std::string_view rfc3339);

}  // namespace corvanta::notify
