/*
 * Turns line bytes and settings text into quoted JSON strings, formats a local time with its UTC
 * offset, and reads a flat JSON object of string values for incoming commands. Line bytes take the
 * Latin-1 path in appendJsonText. Text already in UTF-8 goes through jsonUtf8Text, which checks
 * each sequence with utf8Sequence. parseFlatJsonObject refuses oversized or non-UTF-8 input before
 * a fresh FlatParser walks it once from the start, so every string the parser copies byte for byte
 * is valid UTF-8 as well.
 */
#include "site/site_json.h"
#include "site/utf8_text.h"

#include <cstdio>
#include <cstdlib>

namespace corvanta {

void appendJsonText(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only the quote and the backslash need a backslash; every other byte from 0x20 to 0x7f,
        // DEL included, is copied as it is.
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 0x0f];
        } else if (b >= 0x80) {
            // A high byte becomes the two-byte UTF-8 form of the code point with the same value:
            // 0xe9 gives 0xc0|3 = 0xc3, then 0x80|0x29 = 0xa9. A reader that decodes the JSON and
            // takes each code point below 256 as one byte gets the original bytes back.
            out += static_cast<char>(0xc0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3f));
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string jsonText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    appendJsonText(out, bytes);
    return out;
}

namespace {
// The length of the valid UTF-8 sequence at text's start; 0 when there is none.
std::size_t utf8Sequence(std::string_view text) {
    const auto c = static_cast<unsigned char>(text[0]);
    // The lead byte fixes the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4; a continuation byte, or 0xf8 and above, is 0.
    const std::size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (length == 0 || length > text.size()) return 0;
    // The lead is only taken when utf8Characters accepts the whole sequence; a sequence cut short
    // by the end of the text was already refused above.
    return utf8Characters(text.substr(0, length)) ? length : 0;
}
}  // namespace

std::string jsonUtf8Text(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8Sequence(text);
        // Only the bad byte is replaced and skipped, so the next byte is tried as a new lead: the
        // text 0xe9 0x41 gives U+FFFD, then A.
        if (length == 0) {
            out += "\xef\xbf\xbd";
            text.remove_prefix(1);
            continue;
        }
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7f) {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 0x0f];
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

std::string rfc3339(const LocalDateTime& when, int offsetMinutes) {
    // The sign comes from the offset, and the hours and minutes come from its absolute value: -90
    // gives -01:30, and 0 gives +00:00.
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const int offset = std::abs(offsetMinutes);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", when.year, when.month, when.day,
                  when.hour, when.minute, when.second, sign, offset / 60, offset % 60);
    return text;
}

namespace {

// pos_ only moves forward and seenNull_ is never cleared, so each instance reads a single object
// with one object() call.
class FlatParser {
public:
    explicit FlatParser(std::string_view text) : text_(text) {}

    std::optional<std::map<std::string, std::string>> object() {
        std::map<std::string, std::string> values;
        skipSpace();
        if (!take('{')) return std::nullopt;
        skipSpace();
        if (take('}')) return finish(values);
        for (;;) {
            skipSpace();
            auto key = string();
            if (!key) return std::nullopt;
            skipSpace();
            if (!take(':')) return std::nullopt;
            skipSpace();
            std::optional<std::string> value;
            // The four letters are matched with no check of what follows; text such as nullx then
            // fails at the , or } test below.
            if (text_.substr(pos_, 4) == "null") {
                pos_ += 4;
            } else {
                value = string();
                if (!value) return std::nullopt;
            }
            // A key repeats whether its earlier value was a text or null, which is why null keys
            // are kept in seenNull_ though the result leaves them out.
            if (values.count(*key) != 0 || seenNull_.count(*key) != 0) return std::nullopt;
            if (value) values.emplace(std::move(*key), std::move(*value));
            else seenNull_.emplace(std::move(*key), std::string());
            skipSpace();
            if (take('}')) return finish(values);
            if (!take(',')) return std::nullopt;
        }
    }

private:
    std::optional<std::map<std::string, std::string>> finish(std::map<std::string, std::string>& values) {
        skipSpace();
        // Only whitespace may follow the closing brace, so {"a":"b"}x is refused.
        if (pos_ != text_.size()) return std::nullopt;
        return std::move(values);
    }
    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // A string; escapes to characters below U+0800 are enough for names.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return out;
            if (c < 0x20) return std::nullopt;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'u': {
                if (pos_ + 4 > text_.size()) return std::nullopt;
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int v = hexValue(text_[pos_++]);
                    if (v < 0) return std::nullopt;
                    code = code * 16 + v;
                }
                if (code < 0x20 || code >= 0x800) return std::nullopt;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else {
                    out += static_cast<char>(0xc0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3f));
                }
                break;
            }
            default: return std::nullopt;  // \b \f \n \r \t: control characters have no place in a name
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::map<std::string, std::string> seenNull_;
};

}  // namespace

std::optional<std::map<std::string, std::string>> parseFlatJsonObject(std::string_view text, std::size_t maxBytes) {
    // Both checks come before parsing, so the parser never sees more than maxBytes or any text
    // that is not valid UTF-8.
    if (text.size() > maxBytes || !utf8Characters(text)) return std::nullopt;
    return FlatParser(text).object();
}

}  // namespace corvanta
