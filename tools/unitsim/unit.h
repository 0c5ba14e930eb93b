#pragma once
// One simulated field unit: its script of poll replies, its programming menu
// and its real-time clock.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programming_menu.h"
#include "scenario.h"

namespace corvanta::unitsim {

// "YYYY-MM-DD hh:mm:ss" in local time, years 2000 to 2099 (a unit keeps the
// year within the century); nothing when the text is no such date and time.
std::optional<std::time_t> parseClockTime(std::string_view text);

class Unit {
public:
    using Clock = std::chrono::steady_clock;

    Unit(int number, std::vector<Step> script);

    // The bytes that answer a poll; empty for no answer.
    std::string answerPoll(Clock::time_point now);
    // How long the answer just given waits before it goes on the line (ms).
    int answerDelayMs() const { return answerDelayMs_; }
    std::string answerKey(RemoteKey key) { return menu_.onKey(key, address_); }
    // ESC "[" "TD" and day, month, year, hour, minute, second in packed BCD.
    std::string answerReadClock(std::time_t now) const;
    // DDMMYYhhmmss; false (clock unchanged) when the digits are no valid date.
    bool setClock(std::string_view digits, std::time_t now);
    // From now on the unit's clock runs on from unitTime.
    void setClockTime(std::time_t unitTime, std::time_t now) { clockOffset_ = unitTime - now; }

    const std::string& address() const { return address_; }

private:
    std::string frame(std::string_view text);

    std::string address_;
    std::vector<Step> script_;
    std::size_t next_ = 0;
    Clock::time_point stepStarted_{};
    bool stepRunning_ = false;
    int silentLeft_ = 0;
    bool stopped_ = false;
    unsigned replies_ = 0;
    int answerDelayMs_ = 0;
    ProgrammingMenu menu_;
    std::time_t clockOffset_ = 0;
};

}  // namespace corvanta::unitsim
