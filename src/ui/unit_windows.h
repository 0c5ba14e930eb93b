#pragma once
// UnitWindows: the live text window of each unit, opened from its button on
// a status window. It takes the unit's lines the engine released and, when
// the window closes, gives the unit back.
#include <QPointer>
#include <array>

#include "protocol/station.h"
#include "station/station_link.h"
#include "ui/window_context.h"

namespace corvanta {

class StatusWindow;
class frmDocument;

class UnitWindows {
public:
    // The text of today's earlier lines a unit window reads at most, beside
    // its bound of lines.
    static constexpr std::size_t kEarlierLineBytes = 32u << 20;

    UnitWindows(StatusWindows& statusWindows, StationCommands& commands, const StationViews& views,
                Workspace& workspace)
        : statusWindows_(statusWindows), commands_(commands), views_(views), workspace_(workspace) {}

    // From a button of status window from (the window of the current range
    // when not given). The window first shows the lines its unit logged
    // today, read on a thread of their own up to where the lines it is sent
    // begin: none twice, none left out.
    void openUnitWindow(int unit, StatusWindow* from = nullptr);
    bool isOpen(int unit) const;
    void applyLines(StationChanges& changes);

private:
    void runCloseSteps(frmDocument& window);

    StatusWindows& statusWindows_;
    StationCommands& commands_;
    const StationViews& views_;
    Workspace& workspace_;
    std::array<QPointer<frmDocument>, kUnitCount> windows_;
};

}  // namespace corvanta
