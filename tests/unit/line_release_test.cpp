// takeOneLine changes the pending text in place; here it is held against the
// plain working-copy reading of the release rule, on every short text over a
// small alphabet and on random longer ones.
#include <gtest/gtest.h>

#include <random>

#include "monitor/line_release.h"
#include "monitor/receiver.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::TestStation;

struct Outcome {
    ReleaseResult result;
    std::string line;  // meaningful only when released
    std::string pending;
    int group;  // 1 alarm on, 0 alarm off, -1 none acted on
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "result " << static_cast<int>(o.result) << " line "
               << ::testing::PrintToString(o.line) << " pending "
               << ::testing::PrintToString(o.pending) << " group " << o.group;
}

// The rule as written: a working copy, its first group taken out, then the
// first CR and LF looked for in what is left.
Outcome reference(const std::string& pending) {
    std::string work = pending;
    int group = -1;
    const auto esc = work.find(ESC);
    if (esc != std::string::npos) {
        const std::string g = work.substr(esc, 4);
        if (g == "\x1b[1a") {
            group = 1;
        } else if (g == "\x1b[0a") {
            group = 0;
        } else if (g.size() < 4) {
            return {ReleaseResult::Unchanged, "", pending, -1};
        }
        work.erase(esc, 4);
    }
    const auto cr = work.find(CR);
    const auto lf = work.find(LF);
    if (cr == std::string::npos) {
        if (lf == std::string::npos) return {ReleaseResult::Unchanged, "", pending, group};
        work.erase(lf, 1);
        return {ReleaseResult::Changed, "", work, group};
    }
    const std::size_t skip = lf == std::string::npos ? 1 : 2;
    return {ReleaseResult::Released, work.substr(0, cr),
            cr + skip <= work.size() ? work.substr(cr + skip) : std::string(), group};
}

Outcome actual(TestStation& t, const std::string& pending) {
    t.shell.indicators.clear();
    t.state.unitPending[5] = pending;
    std::string line;
    const auto [result, acted] = takeOneLine(t.state.unitPending[5], line);
    const int group = acted == AlarmGroup::On ? 1 : acted == AlarmGroup::Off ? 0 : -1;
    return {result, result == ReleaseResult::Released ? line : "", t.state.unitPending[5], group};
}

TEST(TakeOneLine, MatchesTheWorkingCopyRuleOnEveryShortText) {
    TestStation t;
    const std::string alphabet = "\x1b[1a\r\nx";
    std::string text;
    // Every text of up to 6 characters over the alphabet: 7^6 is about 118,000.
    std::vector<std::size_t> digits;
    for (std::size_t length = 0; length <= 6; ++length) {
        digits.assign(length, 0);
        for (;;) {
            text.clear();
            for (auto d : digits) text += alphabet[d];
            ASSERT_EQ(actual(t, text), reference(text)) << ::testing::PrintToString(text);
            std::size_t at = 0;
            while (at < length && ++digits[at] == alphabet.size()) digits[at++] = 0;
            if (at == length) break;
        }
    }
}

TEST(TakeOneLine, MatchesTheWorkingCopyRuleOnRandomTexts) {
    TestStation t;
    std::mt19937 random(42);
    const std::string alphabet = "\x1b[10a\r\n\x15xy";
    for (int round = 0; round < 20000; ++round) {
        std::string text(std::uniform_int_distribution<int>(0, 40)(random), ' ');
        for (auto& c : text) c = alphabet[random() % alphabet.size()];
        ASSERT_EQ(actual(t, text), reference(text)) << ::testing::PrintToString(text);
    }
}

// A cutter's steps over one unit's text: the groups to act on and the lines,
// in order ("." for a last pass that found neither), and the text it leaves.
TEST(LineCutter, GivesEachGroupAndLineInOrderAndLeavesTheRest) {
    using Scope = LineCutter::Scope;
    std::string endless(kMaxPendingText + 10, 'a');
    endless.replace(10, 4, "\x1b[0a");
    struct Case {
        Scope scope;
        std::string text;
        std::vector<std::string> steps;
        std::string left;
    };
    const Case cases[] = {
        {Scope::Reply, "", {}, ""},
        {Scope::Reply, "abc\r\ndef\r\n\x1b[", {"line abc", "line def", "."}, "\x1b["},
        {Scope::Reply, "\x1b[1aFire\r\nrest", {"on line Fire", "."}, "rest"},
        // A group that waits for its line end is named at every reply, never at the end.
        {Scope::Reply, "\x1b[1a", {"on"}, "\x1b[1a"},
        {Scope::WholeLines, "\x1b[1a", {}, "\x1b[1a"},
        // A pass names the text's first group even when a line lies before it.
        {Scope::WholeLines, "x\r\n\x1b[0ay\r\nz\x1b[", {"off line x", "line y"}, "z\x1b["},
        {Scope::Reply, "ab\n", {"."}, "ab"},
        // Past the bound the text goes whole, its first group acted on once more and gone.
        {Scope::Reply, endless + "\x1b[1", {"off", "off line " + std::string(kMaxPendingText + 6, 'a')}, "\x1b[1"},
    };
    for (const auto& c : cases) {
        std::string pending = c.text;
        std::vector<std::string> steps;
        {
            LineCutter cutter(pending, c.scope);
            LineCut cut;
            std::string line;
            while (cutter.next(cut, line)) {
                std::string step = cut.group == AlarmGroup::On ? "on" : cut.group == AlarmGroup::Off ? "off" : "";
                if (cut.released) step += (step.empty() ? "line " : " line ") + line;
                steps.push_back(step.empty() ? "." : step);
            }
        }
        const std::string name = ::testing::PrintToString(c.text.substr(0, 40));
        EXPECT_EQ(steps, c.steps) << name;
        EXPECT_EQ(pending, c.left) << name;
    }
}

}  // namespace
}  // namespace corvanta
