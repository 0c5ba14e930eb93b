#include "history/history_regex.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>

#include "history/line_scan.h"

namespace corvanta {

namespace {

// More texts than this cost more to look for than trying every line.
constexpr std::size_t kMostLiterals = 16;
// Shorter texts would visit most lines anyway.
constexpr int kShortestLiteral = 2;

RE2::Options historyOptions() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    return options;
}

std::string folded(const std::string& text) {
    std::string out;
    for (char c : text) out += static_cast<char>(FoldedFinder::fold(static_cast<unsigned char>(c)));
    return out;
}

// RE2's own analysis of what a match must contain: an alternative gives
// each of its branches' texts, so "alpha|beta" skips to lines holding
// either instead of trying every line.
std::vector<std::string> literalsOf(std::string_view pattern) {
    re2::FilteredRE2 filter(kShortestLiteral);
    int id = 0;
    if (filter.Add(re2::StringPiece(pattern.data(), pattern.size()), historyOptions(), &id) != RE2::NoError)
        return {};
    std::vector<std::string> atoms;
    filter.Compile(&atoms);
    std::vector<int> withoutAny;
    filter.AllPotentials({}, &withoutAny);
    if (!withoutAny.empty() || atoms.empty()) return {};  // a match may hold none of them
    std::vector<std::string> literals;
    for (const std::string& atom : atoms) literals.push_back(folded(atom));
    std::sort(literals.begin(), literals.end());
    literals.erase(std::unique(literals.begin(), literals.end()), literals.end());
    if (literals.size() > kMostLiterals) return {};
    return literals;
}

}  // namespace

bool HistoryRegex::matches(std::string_view line) const {
    return RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), *regex);
}

HistoryRegex compileHistoryRegex(std::string_view pattern) {
    HistoryRegex compiled;
    auto regex = std::make_shared<RE2>(re2::StringPiece(pattern.data(), pattern.size()), historyOptions());
    if (!regex->ok()) {
        compiled.error = regex->error();
        return compiled;
    }
    compiled.regex = std::move(regex);
    compiled.literals = literalsOf(pattern);
    return compiled;
}

}  // namespace corvanta
