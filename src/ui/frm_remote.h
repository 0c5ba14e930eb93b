#pragma once
// frmRemote: the Remote Keyboard. It mirrors a unit's 11 x 41 display from
// the screen the engine reports, carries the seven keys and the address
// pickers, asks the operator where a key needs it, and sends the keys to the
// engine.
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <array>

#include "protocol/station.h"

class QPushButton;

namespace corvanta {

class OperatorDialogs;
class Picker;
class StationCommands;

// The grid, painted cell by cell from the model; a change repaints its cell
// only. A unit streams up to 1,920 characters a second, each raised on its
// own: changes are gathered and painted at most every kRepaintMs, so the
// repaints do not follow the line's pace.
class RemoteGrid : public QWidget {
    Q_OBJECT
public:
    RemoteGrid(const RemoteScreen& screen, QWidget* parent);
    // Row 1..11, cell 0..40 relative to this widget.
    static QRect cellRect(int row, int col);
    void cellChanged(int row, int col);

protected:
    void paintEvent(QPaintEvent* event) override;

    static constexpr int kRepaintMs = 20;

private:
    const RemoteScreen& screen_;
    QFont font_;
    QRegion dirty_;
    QTimer* repaint_;
};

class frmRemote : public QWidget {
    Q_OBJECT
public:
    // screen: the display it mirrors, kept by its owner for as long as the window lives.
    frmRemote(const RemoteScreen& screen, StationCommands& commands, OperatorDialogs& dialogs,
              QWidget* parent = nullptr);

    // Keys, pickers and their visibility from the model.
    void refresh(const RemoteKeyboardModel& model);
    RemoteGrid* grid() const { return grid_; }
    QPushButton* key(int index) const { return CmdPRG[static_cast<std::size_t>(index)]; }
    Picker* picker64() const { return Combo64; }
    Picker* picker32() const { return combo32; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void press(int index);

    StationCommands& commands_;
    OperatorDialogs& dialogs_;
    RemoteKeyboardModel model_;
    RemoteGrid* grid_;
    // The controls carry the names the station's documentation gives them.
    std::array<QPushButton*, 7> CmdPRG{};
    Picker* Combo64;
    Picker* combo32;
};

}  // namespace corvanta
