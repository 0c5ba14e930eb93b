#pragma once
// Where a unit's text becomes lines: its pending text is cut at the line
// ends, and the first escape group of each pass is named for the caller to
// act on (alarm on, alarm off). Nothing here colours, logs or tells anyone:
// the lines and groups come out in order and the caller applies them.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

enum class ReleaseResult {
    Released,   // a line was cut off the pending text
    Changed,    // the pending text shrank (an LF without CR dropped) but no line left
    Unchanged,  // no line end yet, or an unfinished escape group
};

// The escape groups that mean something; any other group has no effect.
enum class AlarmGroup : std::uint8_t { None, On, Off };

// One pass: the group it acted on and what it did to the text.
struct LinePass {
    ReleaseResult result = ReleaseResult::Unchanged;
    AlarmGroup group = AlarmGroup::None;
    friend bool operator==(const LinePass&, const LinePass&) = default;
};

// One pass over a unit's pending text: names its first escape group and cuts
// off the text before the first line end into line.
LinePass takeOneLine(std::string& pending, std::string& line);
// Cuts an escape group that the text ends before it is complete (ESC and
// fewer than three characters) off pending and returns it; empty if none.
std::string takeUnfinishedGroup(std::string& pending);

// What one step of a LineCutter gave: a group to act on, then a line when
// released is true. A step can have either, both or (a last pass) neither.
struct LineCut {
    AlarmGroup group = AlarmGroup::None;
    bool released = false;
};

// Cuts one unit's pending text, one step per next(). An escape group the text
// ends before it is complete is set aside for the cutter's life, so it holds
// back no line before it, and put back at its end.
class LineCutter {
public:
    enum class Scope {
        // After a reply added its text: every complete line goes (held back
        // to one per reply, a unit that reports several lines at a time
        // falls ever further behind, its alarms with it), the last pass
        // (which finds no line end) still names a group that waits for one,
        // and a text past kMaxPendingText goes whole.
        Reply,
        // Before the program ends: only passes that release a line, so an
        // alarm group that waits for its line end is not acted on once more.
        WholeLines,
    };
    LineCutter(std::string& pending, Scope scope);
    ~LineCutter();
    LineCutter(const LineCutter&) = delete;
    LineCutter& operator=(const LineCutter&) = delete;

    // The next step, its line (if any) in line; false once nothing is left.
    bool next(LineCut& cut, std::string& line);

private:
    enum class Phase : std::uint8_t { Lines, Bound, Done };
    std::string& pending_;
    std::string tail_;
    Scope scope_;
    Phase phase_ = Phase::Lines;
};

}  // namespace corvanta
