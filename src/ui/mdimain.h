#pragma once
// Mdimain: the program's frame. It carries the menus and the status bar,
// holds the child text windows, renders what the line engine reports and
// sends the operator's actions to the engine as commands. It never touches
// the engine's state.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <deque>
#include <filesystem>

#include "protocol/station.h"
#include "station/station_link.h"

class QLabel;
class QMdiArea;
class QPrinter;
class QTimer;

namespace corvanta {

class OperatorDialogs;
class StatusWindow;
class frmDocument;
class BackgroundJob;
class LineBuffer;
class frmAlarms;
class frmHistory;
class frmRemote;
class frmSetTD;
class frmSetting;

class Mdimain : public QMainWindow {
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
    void post(StationLink::Command command);
    // Takes what the engine changed and shows it; called when changes arrive.
    void takeChanges();

    // What the engine last reported.
    const SessionView& session() const { return session_; }
    const AlarmView& alarmView() const { return alarmView_; }
    const RemoteScreen& remoteScreen() const { return remoteScreen_; }
    OperatorDialogs& dialogs() { return dialogs_; }

    // How the program ends at once; by default the event loop stops.
    void setEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    void endProgram();

    // Start-up: the settings dialog is the first window.
    void start();
    // The main window's load steps, run once, on the first use of its parts.
    void ensureLoaded();
    bool isLoaded() const { return loaded_; }

    // ShowMain: the main window visible and active.
    void showMain();

    // Status windows. The window of the current range, created hidden when
    // it does not exist.
    StatusWindow* statusWindowOfRange();
    StatusWindow* statusWindow(bool range64) const;
    void showStatusWindow();
    // From a button of status window from (the window of the current range
    // when not given).
    void openUnitWindow(int unit, StatusWindow* from = nullptr);

    // A new document window holding the file's text; nullptr when the file
    // cannot be read. A file larger than frmDocument::kLargeDocumentBytes is
    // read in the background, with a progress dialog that can cancel it, and
    // its window opens when it has been read: nullptr here too. opened is
    // called with the window once it is open, whichever way it was read.
    frmDocument* openDocument(const QString& path, std::function<void(frmDocument&)> opened = {});
    frmDocument* activeDocument() const;
    QList<frmDocument*> documents() const;

    frmSetting* settingsDialog() const;
    frmRemote* remoteKeyboard() const;
    frmSetTD* clockDialog() const;
    QMdiArea* mdiArea() const { return mdiArea_; }
    QLabel* statusPanel(int position) const;  // 1..4
    // The printer of File > Print, made on first use (finding printers can be slow).
    QPrinter& printer();
    // Log folder and day folder of today, the open dialog's initial name.
    QString openDialogInitialName() const;
    static const QStringList& openDialogFilters();

    // Menu actions
    void subOpen();
    void SubPrint();
    void subCut();
    void subCopy();
    void SubPaste();
    void SubViewStatus() { showStatusWindow(); }
    void SubSettingBaudrate();
    void SubSetTimeDate();
    void SubRemoteKeyboard();
    void SubCascade();
    void SubTileHorizontal();
    void SubTileVertical();
    void SubAbout();
    void SubAlarmSummary();
    void SubAcknowledgeAll();
    void SubSilence();
    frmAlarms* alarmSummary() const;
    // Alarms > History...: the search over the logs and the journal.
    void SubHistory();
    frmHistory* historyWindow() const;
    // The printer dialog, then text printed as the text windows are.
    void printPlainText(const QString& text);
    QLabel* alarmPanel() const { return alarmPanel_; }
    QLabel* pollingPanel() const { return pollingPanel_; }
    QLabel* sitePanel() const { return sitePanel_; }
    void SubExit() { endProgram(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Reads the file on a thread of its own; its window opens when it has been read.
    void openLargeDocument(const QString& path, qint64 size, std::function<void(frmDocument&)> opened);
    void applyRemoteChanges(StationChanges& changes);
    void applyLines(StationChanges& changes);
    void showWaitingMessages();
    void setUnitIndicator(int unit, IndicatorColour colour);
    void setConnectionPanel(const std::string& text);
    void setLogProblem(const std::string& text);
    void buildMenus();
    void buildStatusBar();
    void applyStoredGeometry();
    void keepPanelsApart();
    void keepOnScreen();
    void updateClockPanels();
    void tileChildren(Qt::Orientation stacking);
    void updateAlarmPanel();
    void placeAlarmSummary();
    void updateWorkspaceHint();
    QString lastAnswerToolTip(int unit) const;
    void runCloseSteps(frmDocument& window);
    // The printer dialog's copies; none while a print is under way or when cancelled.
    std::optional<int> choosePrintCopies();
    void printCopies(QPrinter& target, int copies, const QString& text);
    void printInBackground(QPrinter& target, int copies, std::shared_ptr<const LineBuffer> text);
    void openHistoryLine(const QString& path, int line);
    frmDocument* addChild(std::unique_ptr<frmDocument> window);

    OperatorDialogs& dialogs_;
    StationLink* link_ = nullptr;
    const SystemClock* uiClock_ = nullptr;
    std::filesystem::path logFolder_;
    SessionView session_;
    AlarmView alarmView_;
    std::array<std::optional<LocalDateTime>, kUnitCount> lastAnswer_{};
    RemoteKeyboardModel remoteModel_;
    RemoteScreen remoteScreen_;
    ClockDialogModel clockModel_;
    std::array<QPointer<frmDocument>, kUnitCount> unitWindows_;
    std::deque<Message> messages_;
    bool showingMessages_ = false;
    std::function<void()> endProgram_;
    bool loaded_ = false;
    QMdiArea* mdiArea_;
    QLabel* workspaceHint_;
    std::array<QLabel*, 4> panels_{};
    QTimer* clockPanelTimer_;
    QPointer<StatusWindow> status64_;
    QPointer<StatusWindow> status32_;
    QPointer<frmSetting> settings_;
    QPointer<frmRemote> remote_;
    QPointer<frmSetTD> clock_;
    QPointer<frmAlarms> alarms_;
    QPointer<frmHistory> history_;
    QLabel* alarmPanel_ = nullptr;
    QLabel* pollingPanel_ = nullptr;
    QLabel* sitePanel_ = nullptr;
    QTimer* alarmPanelTimer_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    // The print under way on a thread of its own, for a long text.
    QPointer<BackgroundJob> printing_;
};

}  // namespace corvanta
