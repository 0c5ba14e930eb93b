#pragma once
#include "protocol/station.h"

namespace corvanta {

// The local date and time of the machine.
class QtSystemClock final : public SystemClock {
public:
    LocalDateTime now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
};

}  // namespace corvanta
