#pragma once
// What a window may ask of the frame it lives in, each a small interface of
// its own, so that a window sees only the part it needs: the commands it
// sends, the views it paints, the session's start and end, the workspace of
// text windows. The main window implements them; the windows never include it.
#include <filesystem>
#include <memory>
#include <string>

#include "protocol/station.h"
#include "station/station_link.h"

class QMdiArea;

namespace corvanta {

class StatusWindow;
class frmDocument;

// The operator's actions on their way to the engine; nothing goes once the
// frame has let go of it.
class StationCommands {
public:
    virtual void post(EngineCommand command) = 0;
    // A window that shows the indicators was made anew: the engine reports
    // each one again.
    virtual void forgetShownColours() = 0;

protected:
    ~StationCommands() = default;
};

// What the engine last reported, and the windows' own view of the clock and
// the log folder.
class StationViews {
public:
    virtual const SessionView& session() const = 0;
    virtual const AlarmView& alarmView() const = 0;
    // Null until the engine is attached.
    virtual const SystemClock* uiClock() const = 0;
    virtual const std::filesystem::path& logFolder() const = 0;

protected:
    ~StationViews() = default;
};

// The session's start and the program's end, as the settings dialog drives them.
class SessionControl {
public:
    // Only the first call does anything.
    virtual void startSession() = 0;
    // reason: what the journal's STATION-STOP says; the first one given counts.
    virtual void endProgram(const std::string& reason) = 0;

protected:
    ~SessionControl() = default;
};

// The main window's workspace of text windows, and the main window itself
// brought forward.
class Workspace {
public:
    // The window shown in the workspace, active; it is the workspace's from then on.
    virtual frmDocument* addChild(std::unique_ptr<frmDocument> window) = 0;
    virtual frmDocument* activeDocument() const = 0;
    virtual QMdiArea* mdiArea() const = 0;
    // The main window visible and active.
    virtual void showMain() = 0;

protected:
    ~Workspace() = default;
};

// The frame's own load and size, as its status bar needs them.
class FrameLayout {
public:
    // The main window's load steps, run once.
    virtual void ensureLoaded() = 0;
    // The window's minimum size follows its status panels.
    virtual void keepPanelsApart() = 0;

protected:
    ~FrameLayout() = default;
};

// The status window of the current range, as a unit window finds its button.
class StatusWindows {
public:
    // Created hidden when it does not exist.
    virtual StatusWindow* statusWindowOfRange() = 0;
    virtual void showStatusWindow() = 0;

protected:
    ~StatusWindows() = default;
};

}  // namespace corvanta
