#pragma once
// frmSetTD: the clock dialog. Its pickers show the core's clock model; the
// operator's choices and the two buttons go to the clock handlers.
#include <QWidget>
#include <array>

#include "protocol/station.h"

class QPushButton;

namespace corvanta {

class Picker;
class StationCommands;

class frmSetTD : public QWidget {
    Q_OBJECT
public:
    explicit frmSetTD(StationCommands& commands, QWidget* parent = nullptr);

    // Pickers and the visible day picker from the model.
    void refresh(const ClockDialogModel& model);
    Picker* picker(ClockPicker which) const { return pickers_[which]; }
    QPushButton* setButton() const { return cmdSet; }
    QPushButton* readButton() const { return cmdRead; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    StationCommands& commands_;
    std::array<Picker*, kClockPickerCount> pickers_{};
    QPushButton* cmdSet;
    QPushButton* cmdRead;
};

}  // namespace corvanta
