/*
 * Converts between calendar days and day counts since 1970-01-01, and formats a day as ISO text or
 * as the MM-DD-YYYY name of a log folder. It also parses the operator's day and unit-list input
 * into a value or a message. parseIsoDay checks that a day exists by converting it to a number and
 * back, so dayNumber and civilDay must stay exact inverses. queryProblems checks the whole query
 * and compiles a regular expression only to see whether it is refused; checkQuery keeps only the
 * first problem. latin1FromUtf8 turns typed UTF-8 into the one-byte characters the logs hold.
 */
#include "history/history_query.h"

#include <cstdio>

#include "history/history_regex.h"

namespace corvanta {

// Days from civil: the well-known era-based conversion, exact for every
// Gregorian date an int year holds.
DayNumber dayNumber(CivilDay d) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls last. For example, 2024-02-29 gives y = 2023.
    const int y = d.year - (d.month <= 2 ? 1 : 0);
    // Subtracting 399 from a negative year makes the division round down, so y = -1 falls in era
    // -1 rather than era 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // March is 0 and February is 11; month 2 gives (2 + 9) % 12 = 11.
    const int mp = (d.month + 9) % 12;
    // The 153/5 step gives the days before month mp in a March-based year; mp = 11 gives 337, so
    // February 29 is day 365.
    const int doy = (153 * mp + 2) / 5 + d.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Makes 1970-01-01 day 0: y = 1969, era 4, yoe 369, mp 10, doy 306, doe 135080, and 4 * 146097
    // + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Inverse of dayNumber: shifts the count to a March-based origin, then splits it into era, year of
// era and day of year.
CivilDay civilDay(DayNumber z) {
    z += 719468;
    // Rounds down for days before the shifted origin, as dayNumber does for negative years.
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    // Takes out the leap days of the 4-, 100- and 400-year cycles so that the division by 365
    // lands the 366th day of a leap year in that year.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int day = doy - (153 * mp + 2) / 5 + 1;
    const int month = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 belong to the following civil year, undoing the shift in dayNumber.
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string isoDayText(DayNumber day) {
    const CivilDay c = civilDay(day);
    char text[16];
    // Years below 1000 are zero-padded, so 999-01-05 becomes "0999-01-05".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    return text;
}

std::string dayFolderName(DayNumber day) {
    const CivilDay c = civilDay(day);
    char text[16];
    // For example, day 0 gives "01-01-1970".
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", c.month, c.day, c.year);
    return text;
}

namespace {

// Refuses an empty field, so a missing part of a day or unit is not read as 0.
bool digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Does no overflow check. Every caller first checks digits and limits the length to 4 digits or
// fewer.
int number(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

// Trims only spaces and tabs.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

Parsed<DayNumber> parseIsoDay(std::string_view text) {
    text = trimmed(text);
    const std::string shown(text);
    // Requires exactly ten characters with dashes at positions 4 and 7, so "2024-3-1" is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text.substr(0, 4)) ||
        !digits(text.substr(5, 2)) || !digits(text.substr(8, 2)))
        return {std::nullopt, "'" + shown + "' is not a day: write it as YYYY-MM-DD."};
    const CivilDay day{number(text.substr(0, 4)), number(text.substr(5, 2)), number(text.substr(8, 2))};
    const DayNumber n = dayNumber(day);
    const CivilDay back = civilDay(n);
    // The round trip catches days the calendar lacks: 2023-02-30 becomes day 2023-03-02 and no
    // longer matches.
    if (day.month < 1 || day.month > 12 || back.year != day.year || back.month != day.month || back.day != day.day)
        return {std::nullopt, shown + " is not a day of the calendar."};
    // On success the error is empty.
    return {n, {}};
}

Parsed<UnitSet> parseUnitList(std::string_view text) {
    UnitSet units{};
    text = trimmed(text);
    // Accepts "all" only in these three spellings.
    if (text.empty() || text == "all" || text == "All" || text == "ALL") {
        units.fill(true);
        return {units, {}};
    }
    // Each pass takes one comma-separated item. An item is a single unit or a first-last range.
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        const auto dash = item.find('-');
        const std::string_view first = trimmed(item.substr(0, dash));
        // Without a dash, first and last are the same, so "7" is the range 7-7.
        const std::string_view last = dash == std::string_view::npos ? first : trimmed(item.substr(dash + 1));
        const std::string shown(item);
        // Catches "3,,5" and a trailing comma, since "3," leaves an empty last item.
        if (item.empty()) return {std::nullopt, "a unit is missing between two commas."};
        // Three digits at most keeps number() small before the check against kUnitCount.
        if (!digits(first) || !digits(last) || first.size() > 3 || last.size() > 3)
            return {std::nullopt, "'" + shown + "' is not a unit or a range such as 12-15."};
        const int a = number(first);
        const int b = number(last);
        for (int n : {a, b})
            if (n >= kUnitCount)
                return {std::nullopt, std::to_string(n) + " is not a unit: units are 0 to " +
                                          std::to_string(kUnitCount - 1) + "."};
        // For example, "15-12" is refused with the suggestion "12-15".
        if (a > b) return {std::nullopt, shown + " runs the wrong way round: write " + std::to_string(b) + "-" +
                                             std::to_string(a) + "."};
        // Overlapping or repeated items only set the same entries again.
        for (int n = a; n <= b; ++n) units[static_cast<std::size_t>(n)] = true;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return {units, {}};
}

std::vector<QueryProblem> queryProblems(const HistoryQuery& query) {
    std::vector<QueryProblem> problems;
    // Equal days are allowed, giving a range of one day.
    if (query.to < query.from)
        problems.push_back({QueryProblem::Field::Days, "The to-day " + isoDayText(query.to) + " is before the from-day " +
                                                           isoDayText(query.from) + "."});
    if (query.text.find_first_of("\r\n") != std::string::npos) {
        problems.push_back(
            {QueryProblem::Field::Text, "A line break cannot be searched for: lines are searched one by one."});
    } else if (query.regex) {
        const HistoryRegex compiled = compileHistoryRegex(query.text);
        if (!compiled.regex)
            problems.push_back({QueryProblem::Field::Text, "Not a valid regular expression: " + compiled.error + "."});
    }
    return problems;
}

std::optional<QueryProblem> checkQuery(const HistoryQuery& query) {
    auto problems = queryProblems(query);
    if (problems.empty()) return std::nullopt;
    // When both fields are wrong, this is the problem with the days, since it is pushed first.
    return std::move(problems.front());
}

std::optional<std::string> latin1FromUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII bytes are copied as they are.
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            ++i;
            continue;
        }
        int length = 0;
        unsigned code = 0;
        // The lead byte gives the sequence length and its payload bits. A stray continuation byte
        // or a byte from 0xF8 up leaves the length at 0 and so is invalid.
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1Fu;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0Fu;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07u;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            // Every continuation byte must have the form 10xxxxxx.
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Refuses overlong forms, such as C0 80 used for 0.
        if (valid && code < (length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u)) valid = false;
        // One bad sequence makes the whole input raw bytes, even after earlier characters were
        // decoded.
        if (!valid) return std::string(text);  // not UTF-8: the bytes themselves
        // For example, U+20AC needs more than one byte and gives nothing.
        if (code > 0xFF) return std::nullopt;
        // For example, C3 A9 decodes to (0x03 << 6) | 0x29 = 0xE9.
        bytes += static_cast<char>(code);
        i += static_cast<std::size_t>(length);
    }
    return bytes;
}

}  // namespace corvanta
