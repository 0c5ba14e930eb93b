/*
 * Plays one field unit. answerPoll() walks the unit's script, one step per poll except that
 * finished waits and loops move on within the same poll, and wraps text in SOH, address, STX,
 * text, a counting trailer digit and ETX, while the fault steps build broken or unframed bytes
 * instead. The unit's clock is kept only as an offset from the host's time, so reading it adds the
 * offset and setting it changes the offset. setClock() and parseClockTime() both go through
 * localTime(), which refuses dates the calendar lacks.
 */
#include "unit.h"

#include <optional>

#include "protocol/frames.h"

namespace corvanta::unitsim {

namespace {

// Packs the last two decimal digits into one byte, tens in the high nibble: 25 becomes 0x25, and
// 2013 would give 0x13.
char bcd(int value) { return static_cast<char>(((value / 10) % 10) << 4 | (value % 10)); }

std::optional<int> twoDigits(std::string_view text) {
    const int value = addressNumber(text);
    // A negative result from addressNumber counts as not two digits.
    return value < 0 ? std::nullopt : std::optional(value);
}

// Nothing for a date the calendar lacks or a time of day out of range.
std::optional<std::time_t> localTime(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm wanted{};
    wanted.tm_year = year - 1900;
    wanted.tm_mon = month - 1;
    wanted.tm_mday = day;
    wanted.tm_hour = hour;
    wanted.tm_min = minute;
    wanted.tm_sec = second;
    // -1 lets mktime decide whether daylight saving time applies on that date.
    wanted.tm_isdst = -1;
    const std::time_t time = std::mktime(&wanted);
    // mktime moves a day that the month lacks (29 February 2013) into the
    // next month; a unit refuses such a date instead.
    if (time == static_cast<std::time_t>(-1) || wanted.tm_mday != day || wanted.tm_mon != month - 1) {
        return std::nullopt;
    }
    return time;
}

}  // namespace

Unit::Unit(int number, std::vector<Step> script)
    : address_(twoDigitText(number)), script_(std::move(script)) {}

// The trailer carries nothing the station uses; a digit that counts the
// replies makes a trace easier to follow.
std::string Unit::frame(std::string_view text) {
    // Counts only replies built here, cycling '0' to '9': the thirteenth framed reply carries '2'.
    const char trailer = static_cast<char>('0' + replies_++ % 10);
    return std::string{SOH} + address_ + STX + std::string(text) + trailer + ETX;
}

std::string Unit::answerPoll(Clock::time_point now) {
    answerDelayMs_ = 0;
    if (stopped_) return {};
    // Each pass either answers or moves on one step; a script of loops and
    // finished waits cannot spin for ever.
    for (std::size_t pass = 0; pass <= script_.size() + 1; ++pass) {
        // Once the script has run out, every poll gets NAK.
        if (next_ >= script_.size()) return frame(std::string{NAK});
        const Step& step = script_[next_];
        const auto advance = [this] {
            ++next_;
            // Clearing stepRunning_ makes the next Silent or Wait step start its own count or
            // clock.
            stepRunning_ = false;
        };
        switch (step.kind) {
        case StepKind::Nak:
            advance();
            return frame(std::string{NAK});
        case StepKind::Text:
            advance();
            return frame(step.text);
        case StepKind::Late:
            advance();
            answerDelayMs_ = step.count;
            return frame(step.text);
        case StepKind::Silent:
            if (!stepRunning_) {
                stepRunning_ = true;
                silentLeft_ = step.count;
            }
            // Count 3 stays silent for three polls (2, 1, 0 left); a count of 0 or less still
            // stays silent for one poll.
            if (--silentLeft_ <= 0) advance();
            return {};
        // The step is not advanced; stopped_ makes every later poll return nothing before the
        // script is looked at.
        case StepKind::Stop:
            stopped_ = true;
            return {};
        case StepKind::Wait:
            if (!stepRunning_) {
                stepRunning_ = true;
                stepStarted_ = now;
            }
            if (now - stepStarted_ < std::chrono::seconds(step.count)) return frame(std::string{NAK});
            advance();
            // A finished wait answers nothing itself; the next step answers this same poll.
            continue;
        case StepKind::Loop:
            // A loop at the start of the script would only find itself again, so it answers NAK.
            if (next_ == 0) return frame(std::string{NAK});
            next_ = 0;
            stepRunning_ = false;
            continue;
        case StepKind::Garbage:
            advance();
            // Garbage, NoStx, Cut and BadAddress bytes do not go through frame(), so they do not
            // move the trailer count.
            return step.text;
        case StepKind::NoStx:
            advance();
            return std::string{SOH} + address_ + step.text + '0' + ETX;
        case StepKind::Cut:
            advance();
            return std::string{SOH} + address_ + STX + step.text;
        case StepKind::BadAddress:
            advance();
            return std::string{SOH} + step.text.substr(0, 2) + STX + step.text.substr(2) + '0' + ETX;
        case StepKind::Babble: {
            advance();
            std::string text;
            static constexpr std::string_view kWords = "blah ";
            // Repeats "blah " up to count bytes: count 7 gives "blah bl".
            for (int i = 0; i < step.count; ++i) text += kWords[i % kWords.size()];
            return frame(text);
        }
        }
    }
    return frame(std::string{NAK});
}

std::string Unit::answerReadClock(std::time_t now) const {
    const std::time_t unitTime = now + clockOffset_;
    std::tm local{};
    localtime_r(&unitTime, &local);
    // The year is sent as its last two digits, so the century is implied.
    return std::string{ESC, '[', 'T', 'D', bcd(local.tm_mday), bcd(local.tm_mon + 1),
                       bcd(local.tm_year % 100), bcd(local.tm_hour), bcd(local.tm_min),
                       bcd(local.tm_sec)};
}

bool Unit::setClock(std::string_view digits, std::time_t now) {
    if (digits.size() != 12) return false;
    int fields[6];
    for (int i = 0; i < 6; ++i) {
        const auto value = twoDigits(digits.substr(2 * i, 2));
        if (!value) return false;
        fields[i] = *value;
    }
    // The frame's order is day, month, year, hour, minute, second: "250613143000" is 25 June 2013,
    // 14:30:00.
    const auto unitTime = localTime(2000 + fields[2], fields[1], fields[0], fields[3], fields[4], fields[5]);
    if (!unitTime) return false;
    setClockTime(*unitTime, now);
    return true;
}

std::optional<std::time_t> parseClockTime(std::string_view text) {
    // Digits where the pattern has "9", the separators exactly as given.
    static constexpr std::string_view kPattern = "9999-99-99 99:99:99";
    if (text.size() != kPattern.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '9' in the pattern needs a digit; every other position must match the pattern's own
        // character.
        if (kPattern[i] == '9' ? !digit : text[i] != kPattern[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t length) {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    // Limited to the years whose last two digits a unit can keep.
    if (year < 2000 || year > 2099) return std::nullopt;
    return localTime(year, number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2));
}

}  // namespace corvanta::unitsim
