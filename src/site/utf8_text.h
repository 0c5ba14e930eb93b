#pragma once
// UTF-8 text counted and cut by characters: names from the site and for its
// topics are limited in characters, not bytes, so that a name in Greek or
// Japanese is as long as one in English.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The characters of UTF-8 text; nothing when it is not UTF-8, which a broker
// takes for a broken client.
std::optional<std::size_t> utf8Characters(std::string_view text);
// Cuts text to at most characters characters, never inside one.
void cutToCharacters(std::string& text, std::size_t characters);

}  // namespace corvanta
