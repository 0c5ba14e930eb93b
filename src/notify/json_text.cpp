/*
 * Writes any bytes as one JSON string literal, walking the text code point by code point and
 * escaping quotes, backslashes and control characters so that the result can sit inside a webhook
 * or Alertmanager body.
 */
#include "notify/json_text.h"

#include <cstdio>

#include "notify/utf8.h"

namespace corvanta::notify {

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    utf8::forEach(text, [&out](char32_t point) {
        switch (point) {
        case U'"': out += "\\\""; return;
        case U'\\': out += "\\\\"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        default: break;
        }
        // U+2028 and U+2029 too: valid JSON, but they end a line in JavaScript.
        if (point < 0x20 || point == 0x7F || point == 0x2028 || point == 0x2029) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(point));
            out += escaped;
            return;
        }
        utf8::append(out, point);
    });
    out += '"';
    return out;
}

}  // namespace corvanta::notify
