#pragma once
// The site bus's station side in the unit tests: a bus attached to a test
// station and its supervision, and what its outbox holds.
#include <gtest/gtest.h>

#include "site/site_bus.h"
#include "site/site_outbox.h"
#include "station/dispatch.h"
#include "supervision/supervisor.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::replyFrame;

// The station's events as topics: a site bus attached to the station and its supervision.
struct SiteBusTest : ::testing::Test {
    testing::TestStation t;
    SiteOutbox outbox;
    Station station{t.port, t.pollTimer, t.watchdog, t.settleWait, t.clock, t.shell, t.beeper, t.temp.path() / "Logfiles"};
    Supervisor supervisor{station, nullptr};
    SiteBus bus{outbox, "corvanta/v1/plant/st1/", "run-1", "2.3", [](const LocalDateTime&) { return 60; }};

    SiteBusTest() {
        initialiseSession(station);
        createLogFolders(station);
        t.port.setOpen(true);
        station.state.settingsConfirmed = true;
        station.state.portNumber = 1;
        station.state.range64 = false;
        bus.attach(station, supervisor);
    }
    void reply(int unit, const std::string& text) {
        for (char c : replyFrame(twoDigitText(unit), text)) {
            t.port.feed(std::string_view(&c, 1));
            onCommEvent(station, CommReceive);
        }
    }
    std::vector<SiteMessage> stream() {
        outbox.connected();
        std::vector<SiteMessage> all;
        while (auto message = outbox.next()) all.push_back(*message);
        outbox.disconnected();
        return all;
    }
    std::string retained(const std::string& topic) { return outbox.retained("corvanta/v1/plant/st1/" + topic).value_or("<none>"); }
};

}  // namespace
}  // namespace corvanta
