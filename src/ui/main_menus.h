#pragma once
// The main window's menus: each item's caption, access key, shortcut and
// object name, and the step it runs.
class QMenuBar;

namespace corvanta {

class DocumentActions;

// The items the main window carries out itself; File and Edit's other items
// are DocumentActions'. The documented items keep the names the station's
// documentation gives them, capitals and all (SubViewStatus, SubCascade,
// SubTile...); the later ones are ours.
class MainMenuCommands {
public:
    virtual void subExit() = 0;
    virtual void SubViewStatus() = 0;
    virtual void subSettingBaudrate() = 0;
    virtual void subSetTimeDate() = 0;
    virtual void subRemoteKeyboard() = 0;
    virtual void SubCascade() = 0;
    virtual void SubTileHorizontal() = 0;
    virtual void SubTileVertical() = 0;
    virtual void subAlarmSummary() = 0;
    virtual void subAcknowledgeAll() = 0;
    virtual void subSilence() = 0;
    virtual void subHistory() = 0;
    virtual void subAbout() = 0;

protected:
    ~MainMenuCommands() = default;
};

void buildMainMenus(QMenuBar& bar, MainMenuCommands& frame, DocumentActions& documentActions);

}  // namespace corvanta
