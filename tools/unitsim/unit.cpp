#include "unit.h"

#include <optional>

#include "protocol/frames.h"

namespace corvanta::unitsim {

namespace {

char bcd(int value) { return static_cast<char>(((value / 10) % 10) << 4 | (value % 10)); }

std::optional<int> twoDigits(std::string_view text) {
    const int value = addressNumber(text);
    return value < 0 ? std::nullopt : std::optional(value);
}

}  // namespace

Unit::Unit(int number, std::vector<Step> script)
    : address_(twoDigitText(number)), script_(std::move(script)) {}

// The trailer carries nothing the station uses; a digit that counts the
// replies makes a trace easier to follow.
std::string Unit::frame(std::string_view text) {
    const char trailer = static_cast<char>('0' + replies_++ % 10);
    return std::string{SOH} + address_ + STX + std::string(text) + trailer + ETX;
}

std::string Unit::answerPoll(Clock::time_point now) {
    if (stopped_) return {};
    // Each pass either answers or moves on one step; a script of loops and
    // finished waits cannot spin for ever.
    for (std::size_t pass = 0; pass <= script_.size() + 1; ++pass) {
        if (next_ >= script_.size()) return frame(std::string{NAK});
        const Step& step = script_[next_];
        const auto advance = [this] {
            ++next_;
            stepRunning_ = false;
        };
        switch (step.kind) {
        case StepKind::Nak:
            advance();
            return frame(std::string{NAK});
        case StepKind::Text:
            advance();
            return frame(step.text);
        case StepKind::Silent:
            if (!stepRunning_) {
                stepRunning_ = true;
                silentLeft_ = step.count;
            }
            if (--silentLeft_ <= 0) advance();
            return {};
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
            continue;
        case StepKind::Loop:
            if (next_ == 0) return frame(std::string{NAK});
            next_ = 0;
            stepRunning_ = false;
            continue;
        case StepKind::Garbage:
            advance();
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
    return std::string{ESC, '[', 'T', 'D', bcd(local.tm_mday), bcd(local.tm_mon + 1),
                       bcd(local.tm_year % 100), bcd(local.tm_hour), bcd(local.tm_min),
                       bcd(local.tm_sec)};
}

bool Unit::setClock(std::string_view digits, std::time_t now) {
    if (digits.size() != 12) return false;
    std::tm wanted{};
    int fields[6];
    for (int i = 0; i < 6; ++i) {
        const auto value = twoDigits(digits.substr(2 * i, 2));
        if (!value) return false;
        fields[i] = *value;
    }
    wanted.tm_mday = fields[0];
    wanted.tm_mon = fields[1] - 1;
    wanted.tm_year = 100 + fields[2];
    wanted.tm_hour = fields[3];
    wanted.tm_min = fields[4];
    wanted.tm_sec = fields[5];
    wanted.tm_isdst = -1;
    if (wanted.tm_mday < 1 || wanted.tm_mday > 31 || wanted.tm_mon < 0 || wanted.tm_mon > 11 ||
        wanted.tm_hour > 23 || wanted.tm_min > 59 || wanted.tm_sec > 59) {
        return false;
    }
    const int day = wanted.tm_mday;
    const int month = wanted.tm_mon;
    const std::time_t unitTime = std::mktime(&wanted);
    // mktime moves a day that the month lacks (29 February 2013) into the
    // next month; a unit refuses such a date instead.
    if (unitTime == static_cast<std::time_t>(-1) || wanted.tm_mday != day || wanted.tm_mon != month) {
        return false;
    }
    clockOffset_ = unitTime - now;
    return true;
}

}  // namespace corvanta::unitsim
