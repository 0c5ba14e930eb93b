#pragma once
#include "protocol/station.h"

namespace corvanta {

// The local date and time of the machine.
class QtSystemClock final : public SystemClock {
public:
    LocalDateTime now() const override;
};

}  // namespace corvanta
