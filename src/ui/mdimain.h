#pragma once
// Mdimain: the program's frame. It carries the menus, the status bar and the
// workspace of text windows, takes what the line engine reports and hands it
// to the windows it concerns (WindowSet, UnitWindows), and sends the
// operator's actions to the engine as commands. It never touches the
// engine's state. The windows reach it only through the small interfaces of
// window_context.h and main_menus.h, each the part a window needs.
#include <QMainWindow>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "protocol/station.h"
#include "station/station_link.h"
#include "ui/main_menus.h"
#include "ui/window_context.h"

class QLabel;
class QMdiArea;
class QTimer;

namespace corvanta {

class DocumentActions;
class OperatorDialogs;
class StatusPanels;
class StatusWindow;
class UnitWindows;
class WindowSet;
class frmAlarms;
class frmDocument;
class frmRemote;
class frmSetTD;
class frmSetting;

class Mdimain : public QMainWindow,
                public StationCommands,
                public StationViews,
                public SessionControl,
                public Workspace,
                public FrameLayout,
                public StatusWindows,
                public MainMenuCommands {
    Q_OBJECT
public:
    explicit Mdimain(OperatorDialogs& dialogs, QWidget* parent = nullptr);
    ~Mdimain() override;

    // The engine must be attached before start(). The clock and the log
    // folder are the windows' own view of them (File > Open's start folder).
    void setLink(StationLink& link, const SystemClock& clock, std::filesystem::path logFolder);
    // Before the engine goes: closes the child windows without their close
    // steps and takes no more changes.
    void detachStation();
    // Before the engine goes when the program ends right after: takes no
    // more changes and sends nothing more, and leaves the windows as they are.
    void detachLink();
    // Sends an operator's action to the engine; nothing once detached.
    void post(EngineCommand command) override;
    // Takes what the engine changed and shows it; called when changes arrive.
    void takeChanges();
    // The indicators shown are forgotten: the engine reports each one again.
    void forgetShownColours() override;

    // What the engine last reported.
    const SessionView& session() const override { return session_; }
    const AlarmView& alarmView() const override { return alarmView_; }
    const RemoteScreen& remoteScreen() const;
    OperatorDialogs& dialogs() { return dialogs_; }
    const SystemClock* uiClock() const override { return uiClock_; }
    const std::filesystem::path& logFolder() const override { return logFolder_; }

    // The parts the frame hands its work to.
    WindowSet& windows() { return *windows_; }
    UnitWindows& unitWindows() { return *unitWindows_; }
    DocumentActions& documentActions() { return *documents_; }

    // How the program ends at once; by default the event loop stops.
    void setEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    // reason: what the journal's STATION-STOP says; the first one given counts.
    void endProgram(const std::string& reason = {}) override;
    const std::string& endReason() const { return endReason_; }

    // Start-up: the settings dialog is the first window.
    void start();
    // The main window's load steps (its place and size, the connection
    // panel), run once, on the first use of its parts.
    void ensureLoaded() override;
    bool isLoaded() const { return loaded_; }
    // Loads the main window and starts the session: the poll timer, a fresh
    // session and the log folders. The settings dialog calls it when it
    // loads; only the first call does anything.
    void startSession() override;

    // ShowMain: the main window visible and active.
    void showMain() override;

    // The standalone windows, as the tests and the demo reach them.
    StatusWindow* statusWindowOfRange() override;
    StatusWindow* statusWindow(bool range64) const;
    void showStatusWindow() override;
    frmSetting* settingsDialog() const;
    frmRemote* remoteKeyboard() const;
    frmSetTD* clockDialog() const;
    frmAlarms* alarmSummary() const;

    // The workspace's text windows.
    frmDocument* addChild(std::unique_ptr<frmDocument> window) override;
    frmDocument* activeDocument() const override;
    QList<frmDocument*> documents() const;
    QMdiArea* mdiArea() const override { return mdiArea_; }

    QLabel* statusPanel(int position) const;  // 1..4
    QLabel* alarmPanel() const;
    QLabel* pollingPanel() const;
    QLabel* sitePanel() const;
    // The window's minimum size follows its status panels.
    void keepPanelsApart() override;

    // Menu items; File and Edit are DocumentActions'.
    void SubViewStatus() override { showStatusWindow(); }
    void subSettingBaudrate() override;
    void subSetTimeDate() override;
    void subRemoteKeyboard() override;
    void SubCascade() override;
    void SubTileHorizontal() override;
    void SubTileVertical() override;
    void subAbout() override;
    void subAlarmSummary() override;
    void subAcknowledgeAll() override;
    void subSilence() override;
    // Alarms > History...: the search over the logs and the journal.
    void subHistory() override;
    void subExit() override { endProgram("File > Exit"); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showWaitingMessages();
    void applyStoredGeometry();
    void keepOnScreen();
    void updateWorkspaceHint();

    OperatorDialogs& dialogs_;
    std::string endReason_;
    StationLink* link_ = nullptr;
    const SystemClock* uiClock_ = nullptr;
    std::filesystem::path logFolder_;
    SessionView session_;
    AlarmView alarmView_;
    std::deque<Message> messages_;
    bool showingMessages_ = false;
    std::function<void()> endProgram_;
    bool loaded_ = false;
    bool sessionStarted_ = false;
    QMdiArea* mdiArea_;
    QLabel* workspaceHint_;
    StatusPanels* panels_;
    WindowSet* windows_;
    std::unique_ptr<UnitWindows> unitWindows_;
    DocumentActions* documents_;
};

}  // namespace corvanta
