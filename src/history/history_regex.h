#pragma once
// A history search's regular expression: RE2 syntax, any case, over the bytes
// of a line as Latin-1 characters. RE2 runs in time linear in the line, so no
// pattern can keep a search from ending or from seeing its cancel; what RE2
// does not take (back-references, look-arounds) is refused with its reason.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace corvanta {

struct HistoryRegex {
    std::shared_ptr<const re2::RE2> regex;  // null when the pattern was refused
    std::string error;                      // why it was refused
    // Texts of which every match holds at least one (case folded); empty
    // when a match need hold none of any length worth searching for, and
    // then every line is tried.
    std::vector<std::string> literals;
    bool matches(std::string_view line) const;
};

HistoryRegex compileHistoryRegex(std::string_view pattern);

}  // namespace corvanta
