/*
 * Counts the characters of UTF-8 text while checking each sequence, and cuts a string to a
 * character count by stepping over continuation bytes.
 */
#include "site/utf8_text.h"

namespace corvanta {

std::optional<std::size_t> utf8Characters(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        unsigned point = 0;
        // The lead byte gives the count of continuation bytes and its own payload bits; a stray
        // continuation byte or 0xf8 and above matches no case and is refused.
        if (c < 0x80) point = c;
        else if ((c & 0xe0) == 0xc0) more = 1, point = c & 0x1fu;
        else if ((c & 0xf0) == 0xe0) more = 2, point = c & 0x0fu;
        else if ((c & 0xf8) == 0xf0) more = 3, point = c & 0x07u;
        else return std::nullopt;
        // A two-byte text starting with a three-byte lead has i + 2 = 2, past the end, so it is
        // refused.
        if (i + more >= text.size()) return std::nullopt;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xe9.
            point = (point << 6) | (next & 0x3fu);
        }
        // Overlong forms, surrogates and past U+10FFFF are no UTF-8.
        static constexpr unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (point < kLeast[more] || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) return std::nullopt;
        i += more + 1;
    }
    return characters;
}

void cutToCharacters(std::string& text, std::size_t characters) {
    std::size_t at = 0;
    // Nothing is checked here: a stray continuation byte joins the character before it.
    for (std::size_t seen = 0; at < text.size() && seen < characters; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
    }
    // A count at or past the text's length leaves it whole.
    text.resize(at);
}

}  // namespace corvanta
