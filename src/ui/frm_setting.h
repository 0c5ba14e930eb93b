#pragma once
// frmSetting: the program's first window, where the operator chooses the
// port, the address range and the timing option at every start.
#include <QDialog>
#include <array>

class QComboBox;
class QRadioButton;
class QPushButton;

namespace corvanta {

class SessionControl;
class StationCommands;
class StationViews;

class frmSetting : public QDialog {
    Q_OBJECT
public:
    // Loads the dialog over parent; on first use this loads the main window
    // too (hidden) and starts the session.
    frmSetting(QWidget& parent, StationCommands& commands, const StationViews& views, SessionControl& control);

    QComboBox* comboSelect() const { return ComboSelect; }
    QRadioButton* option32() const { return Option32; }
    QRadioButton* option64() const { return Option64; }
    QRadioButton* opOS(int entry) const { return OpOS[entry]; }
    QPushButton* okButton() const { return cmbOK_SR; }

public slots:
    // "OK": opens the port and reveals the main window.
    void confirm();
    // Esc closes the dialog as its close box does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void showPortDevices();
    void onPortSelected(int index);
    void onTimingOptionChosen();

    StationCommands& commands_;
    const StationViews& views_;
    SessionControl& control_;
    QComboBox* ComboSelect;
    QRadioButton* Option32;
    QRadioButton* Option64;
    std::array<QRadioButton*, 2> OpOS{};
    QPushButton* cmbOK_SR;
};

}  // namespace corvanta
