/*
 * Converts between the notifier's whole-second UTC time points, RFC 3339 text and plain second
 * counts. parseRfc3339 reads fixed positions and gives none on any difference from the layout.
 * rfc3339At writes the same layout back with a chosen offset.
 */
#include "notify/times.h"

#include <charconv>
#include <cstdio>

namespace corvanta::notify {

namespace {

// Reads exactly count decimal digits starting at at; it is false when the text is too short or any
// of them is not a digit, and value is then left partly built.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<TimePoint> parseRfc3339(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The layout is fixed: YYYY-MM-DD at 0 to 9, a 'T', 't' or blank at 10, and hh:mm:ss at 11 to
    // 18; under 20 characters there is no room for a zone.
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second))
        return std::nullopt;
    std::size_t at = 19;
    // A run of fraction digits of any length is skipped; the result keeps whole seconds.
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    }
    int offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int oh = 0, om = 0;
        // An offset must be +hh:mm or -hh:mm in full.
        if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, om))
            return std::nullopt;
        // The offset in signed minutes; "+01:00" gives 60 and "-02:30" gives -150.
        offset = (oh * 60 + om) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Anything after the zone means the text is not a stamp.
    if (at != text.size()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Second 60 is let through, so a leap second lands on second 0 of the next minute.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // Subtracting the offset gives UTC: 09:34:13+01:00 becomes 08:34:13Z on the same day.
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute - offset) +
           std::chrono::seconds(second);
}

// Shifts the instant by the offset, formats that local wall time and then adds the offset; -90
// ends the text in "-01:30", and 0 gives "+00:00", not Z.
std::string rfc3339At(TimePoint when, int offsetMinutes) {
    const TimePoint local = when + std::chrono::minutes(offsetMinutes);
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{local - day};
    char text[40];
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

// Seconds since the Unix epoch, as sys_seconds counts them.
long long secondsOf(TimePoint when) { return when.time_since_epoch().count(); }
TimePoint timeOfSeconds(long long seconds) { return TimePoint(std::chrono::seconds(seconds)); }

}  // namespace corvanta::notify
