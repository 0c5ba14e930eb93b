#pragma once
// UnitWindows: the live text window of each unit, opened from its button on
// a status window. It takes the unit's lines the engine released and, when
// the window closes, gives the unit back.
#include <QPointer>
#include <array>

#include "protocol/station.h"
#include "station/station_link.h"

namespace corvanta {

class Mdimain;
class StatusWindow;
class frmDocument;

class UnitWindows {
public:
    explicit UnitWindows(Mdimain& main) : main_(main) {}

    // From a button of status window from (the window of the current range
    // when not given).
    void openUnitWindow(int unit, StatusWindow* from = nullptr);
    bool isOpen(int unit) const;
    void applyLines(StationChanges& changes);

private:
    void runCloseSteps(frmDocument& window);

    Mdimain& main_;
    std::array<QPointer<frmDocument>, kUnitCount> windows_;
};

}  // namespace corvanta
