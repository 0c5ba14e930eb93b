/*
 * Parses one JSON object whose values are only strings, numbers, true, false or null into a
 * FlatObject, refusing anything longer than a caller's byte bound, and then reads single values
 * from it by type. A Reader keeps a cursor that only moves forward; object() drives it through
 * whitespace, keys and scalars, and stops at the first fault with a reason in why. Nested objects
 * or arrays, keys given twice and text after the closing brace all fail. The accessors give none
 * when a key is missing, has another type or, for numbers, is not a whole long long.
 */
#include "notify/flat_json.h"

#include <charconv>

namespace corvanta::notify {

namespace {

// For one use only: at_ advances from the start and is never reset. take, word and hex4 move it
// only on a match.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Accepts "{}". A trailing comma, as in {"a":1,}, fails as a key that is not a string. A
    // nested value, as in {"a":[1]}, fails in scalar with the message naming "a" (cut to its first
    // 40 bytes).
    std::optional<FlatObject> object(std::string& why) {
        FlatObject result;
        blanks();
        if (!take('{')) return fail(why, "not a JSON object");
        blanks();
        if (take('}')) return end(result, why);
        for (;;) {
            blanks();
            std::string key;
            if (!string(key)) return fail(why, "a key that is not a string");
            blanks();
            if (!take(':')) return fail(why, "no ':' after a key");
            blanks();
            JsonScalar value;
            if (!scalar(value)) return fail(why, "the value of \"" + key.substr(0, 40) + "\" is not a string, number, true, false or null");
            if (!result.emplace(std::move(key), std::move(value)).second) return fail(why, "a key given twice");
            blanks();
            if (take('}')) return end(result, why);
            if (!take(',')) return fail(why, "no ',' or '}' after a value");
        }
    }

private:
    // Only whitespace may follow the closing brace.
    std::optional<FlatObject> end(FlatObject& result, std::string& why) {
        blanks();
        if (at_ != text_.size()) return fail(why, "text after the object");
        return std::move(result);
    }
    // Static so that every parse step can return its result directly.
    static std::optional<FlatObject> fail(std::string& why, std::string text) {
        why = std::move(text);
        return std::nullopt;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Skips only the four whitespace bytes JSON allows.
    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // substr stops at the end of the text, so a word cut short there simply fails to match, and
    // nothing is consumed.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    // Encodes a code point as 1 to 4 UTF-8 bytes. For example, 0xE9 becomes 0xC3 0xA9.
    static void utf8(std::string& out, unsigned point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xc0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3f));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xe0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (point & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (point & 0x3f));
        }
    }
    // Needs exactly four hex digits in either case. A prefix like "0x" stops from_chars early and
    // so fails the end check.
    bool hex4(unsigned& value) {
        if (at_ + 4 > text_.size()) return false;
        const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
        if (error != std::errc() || end != text_.data() + at_ + 4) return false;
        at_ += 4;
        return true;
    }
    // Control bytes below 0x20 inside the quotes are refused. Other bytes, including multi-byte
    // UTF-8, are copied unchecked. A string with no closing quote fails at the end of the text.
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            switch (text_[at_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned point = 0;
                if (!hex4(point)) return false;
                if (point >= 0xd800 && point <= 0xdbff && word("\\u")) {
                    unsigned low = 0;
                    if (!hex4(low) || low < 0xdc00 || low > 0xdfff) return false;
                    point = 0x10000 + ((point - 0xd800) << 10) + (low - 0xdc00);
                } else if (point >= 0xd800 && point <= 0xdfff) {
                    point = 0xfffd;  // a lone surrogate: no character of its own
                }
                utf8(out, point);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // Number lexing is loose: any run of digits, '.', 'e', 'E', '+' and '-' is kept as text, so
    // "1-2" passes here. Whether it is usable is left to numberOf.
    bool scalar(JsonScalar& value) {
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
            value.type = JsonScalar::Type::String;
            return string(value.text);
        }
        for (const std::string_view truth : {"true", "false"}) {
            if (!word(truth)) continue;
            value.type = JsonScalar::Type::Boolean;
            value.text = truth;
            return true;
        }
        if (word("null")) {
            value.type = JsonScalar::Type::Null;
            return true;
        }
        const std::size_t start = at_;
        if (c == '-') ++at_;
        while (at_ < text_.size() && ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' ||
                                      text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-'))
            ++at_;
        // Refuses no characters at all, or a lone '-'.
        if (at_ == start || (at_ == start + 1 && c == '-')) return false;
        value.type = JsonScalar::Type::Number;
        value.text = std::string(text_.substr(start, at_ - start));
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// The bound is checked in bytes before any parsing.
std::optional<FlatObject> readFlatObject(std::string_view text, std::size_t maxBytes, std::string& why) {
    if (text.size() > maxBytes) {
        why = std::to_string(text.size()) + " bytes, past the " + std::to_string(maxBytes) + " a payload may have";
        return std::nullopt;
    }
    return Reader(text).object(why);
}

std::optional<std::string> textOf(const FlatObject& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->second.type != JsonScalar::Type::String) return std::nullopt;
    return found->second.text;
}

// Gives a value only for a whole integer within long long's range. For example, "1.5" stops
// from_chars at the '.', and "1e3" at the 'e', so both give none.
std::optional<long long> numberOf(const FlatObject& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->second.type != JsonScalar::Type::Number) return std::nullopt;
    long long value = 0;
    const std::string& t = found->second.text;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

// The text of a Boolean scalar is always "true" or "false", as scalar stores it.
std::optional<bool> booleanOf(const FlatObject& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->second.type != JsonScalar::Type::Boolean) return std::nullopt;
    return found->second.text == "true";
}

}  // namespace corvanta::notify
