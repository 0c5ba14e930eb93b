#pragma once
// Reading bytes from the bus as UTF-8 without trusting them: each invalid
// byte (a stray continuation, an overlong form, a surrogate, a cut
// sequence) counts as one U+FFFD, so whatever is built from the result is
// valid UTF-8 whatever came in.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::notify::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[at], and how many bytes it took (at least one).
inline char32_t next(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t count = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3, point = lead & 0x07, least = 0x10000;
    } else {
        return kReplacement;
    }
    if (at + count >= text.size()) return kReplacement;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint8_t b = byte(at + i);
        if ((b & 0xC0) != 0x80) return kReplacement;
        point = (point << 6) | (b & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return kReplacement;
    length = count + 1;
    return point;
}

inline void append(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Calls f(code point) for each character of text, invalid bytes as U+FFFD.
template <typename F>
void forEach(std::string_view text, F&& f) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const char32_t point = next(text, at, length);
        f(point);
        at += length;
    }
}

}  // namespace corvanta::notify::utf8
