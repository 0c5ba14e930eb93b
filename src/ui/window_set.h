#pragma once
// WindowSet: the windows that stand on their own beside the main window (the
// settings dialog, the Remote Keyboard, the clock dialog, the status windows,
// the Alarm Summary and History). It makes each when it is first needed,
// shows what the engine asks of them and keeps the models they paint.
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <array>
#include <optional>

#include "protocol/station.h"
#include "station/station_link.h"
#include "ui/window_context.h"

class QMainWindow;

namespace corvanta {

class DocumentActions;
class OperatorDialogs;
class StatusWindow;
class UnitWindows;
class frmAlarms;
class frmHistory;
class frmRemote;
class frmSetTD;
class frmSetting;

class WindowSet : public QObject {
    Q_OBJECT
public:
    // frame: the main window, these windows' parent, which the Alarm Summary
    // keeps clear of.
    WindowSet(QMainWindow& frame, Workspace& workspace, StationCommands& commands, const StationViews& views,
              SessionControl& control, OperatorDialogs& dialogs, UnitWindows& unitWindows,
              DocumentActions& documents);

    // Deletes the windows that hold the line or its rows, before the engine goes.
    void closeEngineWindows();

    // The settings dialog, loaded afresh when it was closed.
    void showSettings();
    // The settings were confirmed: the dialog's work is done.
    void hideSettings();
    frmSetting* settings() const;

    // What the engine changed of the Remote Keyboard and the clock dialog.
    // A window hidden goes first, so that the main window may come forward
    // before a window shown comes in front of it.
    void hideRemoteIfAsked(const StationChanges& changes);
    void applyRemote(const StationChanges& changes);
    void applyClock(const StationChanges& changes);
    const RemoteScreen& remoteScreen() const { return remoteScreen_; }
    frmRemote* remote() const;
    frmSetTD* clock() const;

    // Status windows: the one of the current range, created hidden when it
    // does not exist.
    StatusWindow* statusWindowOfRange();
    StatusWindow* statusWindow(bool range64) const;
    void showStatusWindow();
    // "Forget unit NN", once the operator confirms: a unit gone for good is
    // no longer expected to answer.
    void forgetUnit(int unit);
    // The address range changed: a status window of the former range that is
    // open gives way to the window of the new range, in its place.
    void followRangeChange();
    void setUnitIndicator(int unit, IndicatorColour colour);
    void noteAnswers(const StationChanges& changes);

    // The alarm rows changed: an open summary shows them soon.
    void alarmsChanged();
    void showAlarmSummary();
    frmAlarms* alarmSummary() const;
    void showHistory();
    frmHistory* history() const;

private:
    QString conditionToolTip(int unit) const;
    void placeAlarmSummary();
    // The status window of the range as it stands, or where it would open.
    QRect statusWindowFrame(const QRect& available, const QMargins& border) const;
    void openHistoryLine(const QString& path, int line);

    QMainWindow& frame_;
    Workspace& workspace_;
    StationCommands& commands_;
    const StationViews& views_;
    SessionControl& control_;
    OperatorDialogs& dialogs_;
    UnitWindows& unitWindows_;
    DocumentActions& documents_;
    std::array<std::optional<LocalDateTime>, kUnitCount> lastAnswer_{};
    RemoteKeyboardModel remoteModel_;
    RemoteScreen remoteScreen_;
    ClockDialogModel clockModel_;
    QPointer<StatusWindow> status64_;
    QPointer<StatusWindow> status32_;
    QPointer<frmSetting> settings_;
    QPointer<frmRemote> remote_;
    QPointer<frmSetTD> clock_;
    QPointer<frmAlarms> alarms_;
    QPointer<frmHistory> history_;
};

}  // namespace corvanta
