#pragma once
// The windows' end of the line engine: the operator's actions go in as
// commands, what changed comes out. The windows never touch the engine's
// state; the engine never waits for a window.
#include <functional>

#include "station/change_outbox.h"
#include "station/engine_commands.h"

namespace corvanta {

class StationLink {
public:
    virtual ~StationLink() = default;
    // Applies command on the engine's thread, after every command posted before it.
    virtual void post(EngineCommand command) = 0;
    // Everything that changed since the last call; on the windows' thread.
    virtual StationChanges takeChanges() = 0;
    // A window that shows the indicators was made anew: every unit's colour
    // is told again at its next answer, changed or not.
    virtual void forgetShownColours() = 0;
    // Called on the windows' thread when changes wait to be taken.
    void setChangesArrived(std::function<void()> arrived) { arrived_ = std::move(arrived); }

protected:
    void changesArrived() {
        if (arrived_) arrived_();
    }

private:
    std::function<void()> arrived_;
};

}  // namespace corvanta
