/*
 * Walks an ECMAScript pattern once, collecting runs of plain characters and ending a run at every
 * escape class, bracket expression, group, anchor or quantifier, then returns the longest run if
 * it has at least two characters. A top-level '|' gives up at once. A '*', '?' or '{' first drops
 * the run's last character, because that atom may be absent.
 */
#include "history/required_literal.h"

namespace corvanta {

std::string requiredLiteral(std::string_view pattern) {
    std::string best;
    std::string run;
    auto endRun = [&] {
        if (run.size() > best.size()) best = run;
        run.clear();
    };
    // Past the bracket expression that starts at i ('[').
    auto skipClass = [&pattern](std::size_t i) {
        ++i;
        if (i < pattern.size() && pattern[i] == '^') ++i;
        if (i < pattern.size() && pattern[i] == ']') ++i;
        while (i < pattern.size() && pattern[i] != ']') i += pattern[i] == '\\' ? 2 : 1;
        return i + 1;
    };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isAlnum = [&isDigit](char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool lastIsLiteral = false;  // the atom just before is the last character of run
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        switch (c) {
        case '|':
            return {};  // alternatives: no one literal is required
        case '\\': {
            const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
            // An escaped character that is not a letter or digit, such as \. or \(, stands for
            // itself and extends the run.
            if (!isAlnum(next)) {
                run += next;
                lastIsLiteral = true;
                i += 2;
                break;
            }
            endRun();
            lastIsLiteral = false;
            i += 2;
            if (next == 'x') i += 2;
            else if (next == 'u') i += 4;
            else if (next == 'c') i += 1;
            else if (isDigit(next))
                while (i < pattern.size() && isDigit(pattern[i])) ++i;
            break;
        }
        case '[':
            endRun();
            lastIsLiteral = false;
            i = skipClass(i);
            break;
        case '(': {
            endRun();
            lastIsLiteral = false;
            // depth counts from the opening '(' itself, so the loop stops on its matching ')';
            // escapes and bracket expressions are passed whole, so their parentheses do not count.
            int depth = 0;
            while (i < pattern.size()) {
                if (pattern[i] == '\\') {
                    i += 2;
                    continue;
                }
                if (pattern[i] == '[') {
                    i = skipClass(i);
                    continue;
                }
                if (pattern[i] == '(') ++depth;
                if (pattern[i] == ')' && --depth == 0) break;
                // An alternative inside a group leaves the text around it required.
                ++i;
            }
            ++i;
            break;
        }
        case '*':
        case '?':
        case '{':
            // The atom before may be absent.
            if (lastIsLiteral && !run.empty()) run.pop_back();
            endRun();
            lastIsLiteral = false;
            // A counted quantifier is skipped up to its '}', and a missing '}' ends the scan; a
            // lazy '?' after any quantifier is skipped too.
            i = c == '{' ? pattern.find('}', i) : i;
            i = i == std::string_view::npos ? pattern.size() : i + 1;
            if (i < pattern.size() && pattern[i] == '?') ++i;
            break;
        // '+' needs its atom at least once, so the last character stays in the run, but nothing
        // after it can join.
        case '+':
            endRun();
            lastIsLiteral = false;
            ++i;
            if (i < pattern.size() && pattern[i] == '?') ++i;
            break;
        case '.':
        case '^':
        case '$':
        case ')':
            endRun();
            lastIsLiteral = false;
            ++i;
            break;
        default:
            run += c;
            lastIsLiteral = true;
            ++i;
        }
    }
    endRun();
    return best.size() >= 2 ? best : std::string();
}

}  // namespace corvanta
