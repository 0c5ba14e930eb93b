#pragma once
// The notifier's time: the wall clock's seconds, because what it has done
// must be remembered across a restart and compared with the stations' own
// RFC 3339 stamps. The clock is an interface, so the rules are tested
// against a clock the test moves.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::notify {

using TimePoint = std::chrono::sys_seconds;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// "2026-12-13T09:34:13+01:00" or "...Z" (fractions of a second ignored); none when it is not one.
std::optional<TimePoint> parseRfc3339(std::string_view text);
// The instant as local time with its offset from UTC in minutes.
std::string rfc3339At(TimePoint when, int offsetMinutes);
long long secondsOf(TimePoint when);
TimePoint timeOfSeconds(long long seconds);

}  // namespace corvanta::notify
