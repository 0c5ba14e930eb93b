#pragma once
// Journal entries to the system log as well: the systemd journal with fields
// naming the unit and the event, so a site with many stations can collect
// them with the tools it already runs. Where the program was built without
// libsystemd, entries go nowhere but the journal files.
#include "supervision/supervisor.h"

namespace corvanta {

class SystemLog final : public JournalSink {
public:
    void write(const JournalEntry& entry) override;
};

}  // namespace corvanta
