#pragma once
// What a history search asks for: a range of days, a set of units, a text and
// where to look. The parsers return the error in the operator's words, without
// the field's name, so the window can put it next to the field and the
// command line can name its option.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/session_state.h"

namespace corvanta {

// A calendar day as a count of days since 1970-01-01 (proleptic Gregorian).
using DayNumber = int;

struct CivilDay {
    int year;
    int month;
    int day;
};

DayNumber dayNumber(CivilDay day);
CivilDay civilDay(DayNumber day);
// YYYY-MM-DD.
std::string isoDayText(DayNumber day);
// MM-DD-YYYY, the name of the day folder of the unit logs.
std::string dayFolderName(DayNumber day);

// The set of units searched; all of them when nothing is given.
using UnitSet = std::array<bool, kUnitCount>;

// Either a value or what is wrong with the input.
template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;
};

// YYYY-MM-DD, a day that exists.
Parsed<DayNumber> parseIsoDay(std::string_view text);
// "3,7,12-15" (spaces allowed); empty or "all" means every unit.
Parsed<UnitSet> parseUnitList(std::string_view text);

enum class HistorySources { Lines, Events, Both };

struct HistoryQuery {
    DayNumber from = 0;
    DayNumber to = 0;
    UnitSet units{};        // which units' logs and events; events of the line need all of them
    bool allUnits = true;
    std::string text;       // bytes as the logs hold them; empty matches every line
    bool regex = false;     // RE2 syntax, case-insensitive
    HistorySources sources = HistorySources::Both;
};

// What is wrong with the query as a whole (a range the wrong way round, a
// regular expression that does not compile), or nothing.
struct QueryProblem {
    enum class Field { Days, Text } field;
    std::string message;
};
std::optional<QueryProblem> checkQuery(const HistoryQuery& query);
// Every field's problem, days first, so that a form can name them all at once.
std::vector<QueryProblem> queryProblems(const HistoryQuery& query);

// Text typed at a terminal or in a window is UTF-8; the logs hold one byte per
// character. Characters up to U+00FF become that byte; text that is not valid
// UTF-8 is taken as bytes. Nothing when a character has no byte.
std::optional<std::string> latin1FromUtf8(std::string_view text);

}  // namespace corvanta
