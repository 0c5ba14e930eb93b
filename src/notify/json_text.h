#pragma once
// JSON strings for the webhook's and Alertmanager's bodies, from any bytes:
// a text from the bus may hold quotes, backslashes, control characters or
// bytes that are no UTF-8, and none of them may break the body.
#include <string>
#include <string_view>

namespace corvanta::notify {

// The text as one JSON string literal, quotes included: valid UTF-8
// (invalid bytes as U+FFFD), every control character escaped.
std::string jsonString(std::string_view text);

}  // namespace corvanta::notify
