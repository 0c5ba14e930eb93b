#pragma once
// Mdimain: the program's frame. It carries the menus and the status bar,
// holds the child text windows, and is the shell through which the core
// reaches the windows. It renders what the core decides and forwards the
// operator's actions to the core's handlers.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "protocol/station.h"

class QLabel;
class QMdiArea;
class QPrinter;
class QTimer;

namespace corvanta {

class OperatorDialogs;
class StatusWindow;
class frmDocument;
class Supervisor;
class frmAlarms;
class frmRemote;
class frmSetTD;
class frmSetting;

class Mdimain : public QMainWindow, public Shell {
    Q_OBJECT
public:
    explicit Mdimain(OperatorDialogs& dialogs, QWidget* parent = nullptr);
    ~Mdimain() override;

    // The station must be attached before start().
    void setStation(Station& station) { station_ = &station; }
    // The alarm supervision, when the station has one: the Alarms menu, the
    // summary window and the status bar's alarm panel.
    void setSupervisor(Supervisor* supervisor);
    // Before the station goes: closes the child windows without their close
    // steps, so that none outlives the tables it is entered in.
    void detachStation();
    Station& station() { return *station_; }

    // How the program ends at once; by default the event loop stops.
    void setEndProgram(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
    void endProgram();

    // Start-up: the settings dialog is the first window.
    void start();
    // The main window's load steps, run once, on the first use of its parts.
    void ensureLoaded();
    bool isLoaded() const { return loaded_; }

    // Shell
    void setUnitIndicator(int unit, IndicatorColour colour) override;
    void setConnectionPanel(const std::string& text) override;
    void setLogProblem(const std::string& text) override;
    void showMessage(const std::string& title, const std::string& text) override;
    void showMain() override;
    bool askYesNo(const std::string& title, const std::string& text, bool questionIcon) override;
    void showRemoteKeyboard() override;
    void hideRemoteKeyboard() override;
    void remoteKeyboardChanged() override;
    void remoteCellChanged(int row, int col) override;
    void showClockDialog() override;
    void clockDialogChanged() override;

    // Status windows. The window of the current range, created hidden when
    // it does not exist.
    StatusWindow* statusWindowOfRange();
    StatusWindow* statusWindow(bool range64) const;
    void showStatusWindow();
    // From a button of status window from (the window of the current range
    // when not given).
    void openUnitWindow(int unit, StatusWindow* from = nullptr);

    // A new document window holding the file's text; nullptr when the file
    // cannot be read.
    frmDocument* openDocument(const QString& path);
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
    QLabel* alarmPanel() const { return alarmPanel_; }
    void SubExit() { endProgram(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void applyStoredGeometry();
    void updateClockPanels();
    void tileChildren(Qt::Orientation stacking);
    void updateAlarmPanel();
    QString lastAnswerToolTip(int unit) const;
    void runCloseSteps(frmDocument& window);
    frmDocument* addChild(std::unique_ptr<frmDocument> window);

    OperatorDialogs& dialogs_;
    Station* station_ = nullptr;
    std::function<void()> endProgram_;
    bool loaded_ = false;
    QMdiArea* mdiArea_;
    std::array<QLabel*, 4> panels_{};
    QTimer* clockPanelTimer_;
    QPointer<StatusWindow> status64_;
    QPointer<StatusWindow> status32_;
    QPointer<frmSetting> settings_;
    QPointer<frmRemote> remote_;
    QPointer<frmSetTD> clock_;
    Supervisor* supervisor_ = nullptr;
    QPointer<frmAlarms> alarms_;
    QLabel* alarmPanel_ = nullptr;
    QTimer* alarmPanelTimer_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};

}  // namespace corvanta
