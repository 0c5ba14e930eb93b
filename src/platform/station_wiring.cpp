/*
 * Attaches the windows' outbox, then the site bus and the message journal when they are given, to
 * the station and its supervision for as long as the wiring lives.
 */
#include "platform/station_wiring.h"

namespace corvanta {

StationWiring::StationWiring(EngineParts& parts, ChangeOutbox& windows, SiteBus* site, StationEvents* messages)
    : parts_(parts), windows_(windows), site_(site), messages_(messages) {
    windows_.attach(parts_.station.state);
    windows_.watch(parts_.supervisor);
    if (site_ != nullptr) site_->attach(parts_.station, parts_.supervisor);
    if (messages_ != nullptr) parts_.station.events.subscribe(*messages_, EventStage::Outcome);
}

// Detaches in the reverse order of the constructor, each null part skipped as it was there.
StationWiring::~StationWiring() {
    if (messages_ != nullptr) parts_.station.events.unsubscribe(*messages_);
    if (site_ != nullptr) site_->detach();
    windows_.unwatch();
}

}  // namespace corvanta
