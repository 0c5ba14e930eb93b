#pragma once
// The few JSON pieces the site bus writes and reads. Texts from the line are
// bytes, not UTF-8: each byte is written as the character of the same code
// (Latin-1), so a subscriber gets every byte back and the payload is always
// valid UTF-8.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/station.h"

namespace corvanta {

// Appends bytes as a quoted JSON string.
void appendJsonText(std::string& out, std::string_view bytes);
std::string jsonText(std::string_view bytes);
// Text that is UTF-8 already (a unit's name from the settings) as a quoted
// JSON string; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string jsonUtf8Text(std::string_view text);

// "2026-12-13T09:34:13+01:00": a local time with its offset from UTC in minutes.
std::string rfc3339(const LocalDateTime& when, int offsetMinutes);

// A flat JSON object whose values are strings or null, e.g. a command
// {"row":"07","by":"name"}. None when the text is not such an object, is
// longer than maxBytes, repeats a key or holds text that is not UTF-8 without
// control characters. Null values are left out.
std::optional<std::map<std::string, std::string>> parseFlatJsonObject(std::string_view text,
                                                                     std::size_t maxBytes);

}  // namespace corvanta
