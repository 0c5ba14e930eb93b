#pragma once
// Who hears the engine, and in which order, written once for the engine's
// thread and the window tests:
//   the station's events: the site's lines (before the supervision), the
//     supervision, then the site's summary, indicators and status and a
//     station without windows' message journal;
//   the supervision's rows and answers: the windows' outbox, then the site;
//   the supervision's journal: its files and the system log, then the site.
// Everything is unwired again, in the reverse order, when the wiring goes,
// which must be before the station, the supervision and the outbox go.
#include "site/site_bus.h"
#include "station/change_outbox.h"
#include "station/engine_commands.h"

namespace corvanta {

class StationWiring {
public:
    // site and messages may be null: no site bus, or windows that show the messages.
    StationWiring(EngineParts& parts, ChangeOutbox& windows, SiteBus* site = nullptr,
                  StationEvents* messages = nullptr);
    ~StationWiring();
    StationWiring(const StationWiring&) = delete;
    StationWiring& operator=(const StationWiring&) = delete;

private:
    EngineParts& parts_;
    ChangeOutbox& windows_;
    SiteBus* site_;
    StationEvents* messages_;
};

}  // namespace corvanta
