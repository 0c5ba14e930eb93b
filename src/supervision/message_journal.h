#pragma once
// A station without windows has nobody to read its messages: they go to its
// journal, once each while they stay the same (a port that stays missing is
// tried every second). Before the run is framed the journal may be another
// station's (the same log folder, the port it holds), so only the system log
// hears them until then.
#include <functional>
#include <string>

#include "protocol/station.h"
#include "supervision/supervisor.h"

namespace corvanta {

class MessageJournal final : public StationEvents {
public:
    // framed tells whether the run's frame was written; beforeFrame may be null.
    MessageJournal(Station& station, Supervisor& supervisor, std::function<bool()> framed, JournalSink* beforeFrame)
        : station_(station), supervisor_(supervisor), framed_(std::move(framed)), beforeFrame_(beforeFrame) {}

    void messageShown(const std::string& title, const std::string& text) override;
    // A port that opened again may fail again, which is news again.
    void sessionShown() override;

private:
    Station& station_;
    Supervisor& supervisor_;
    std::function<bool()> framed_;
    JournalSink* beforeFrame_;
    std::string last_;
};

}  // namespace corvanta
