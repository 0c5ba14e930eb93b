#pragma once
// Journal entries to the system log as well: the systemd journal with fields
// naming the unit and the event, so a site with many stations can collect
// them with the tools it already runs. Where the program was built without
// libsystemd, entries go nowhere but the journal files.
#include <chrono>

#include "supervision/supervisor.h"

namespace corvanta {

class SystemLog final : public JournalSink {
public:
    void write(const JournalEntry& entry) override;
};

class SteadyMonotonicClock final : public MonotonicClock {
public:
    std::int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace corvanta
