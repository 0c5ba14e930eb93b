#pragma once
#include "protocol/station.h"

namespace corvanta {

// The local date and time of the machine. Looked up at most once a second:
// the lookup reads the time zone (a stat of /etc/localtime each time), and the
// poll tick asks for the date twenty times a second.
class QtSystemClock final : public SystemClock {
public:
    LocalDateTime now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;

private:
    mutable LocalDateTime cached_;
    // When the cached second ends; nothing is cached before the first look-up.
    mutable std::chrono::steady_clock::time_point validUntil_{};
};

}  // namespace corvanta
