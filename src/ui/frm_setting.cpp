#include "ui/frm_setting.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "link/port_setup.h"
#include "platform/settings.h"
#include "ui/window_helpers.h"
#include "ui/window_context.h"

namespace corvanta {

frmSetting::frmSetting(QWidget& parent, StationCommands& commands, const StationViews& views,
                       SessionControl& control)
    : QDialog(&parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      commands_(commands),
      views_(views),
      control_(control) {
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("Corvanta Setting"));
    // Closed before it was confirmed, it is loaded afresh on its next show.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please Select Comport"), this));

    ComboSelect = new QComboBox(this);
    ComboSelect->setObjectName(QStringLiteral("ComboSelect"));
    for (int port = 1; port <= kPortCount; ++port) ComboSelect->addItem(QString());
    showPortDevices();
    layout->addWidget(ComboSelect);

    auto* rangeFrame = new QGroupBox(QStringLiteral("Adress"), this);
    auto* rangeLayout = new QVBoxLayout(rangeFrame);
    Option32 = new QRadioButton(QStringLiteral("Address 00 - 31"), rangeFrame);
    Option32->setObjectName(QStringLiteral("Option32"));
    Option64 = new QRadioButton(QStringLiteral("Address 00 - 63"), rangeFrame);
    Option64->setObjectName(QStringLiteral("Option64"));
    rangeLayout->addWidget(Option32);
    rangeLayout->addWidget(Option64);

    auto* osFrame = new QGroupBox(QStringLiteral("OS Select"), this);
    auto* osLayout = new QVBoxLayout(osFrame);
    OpOS[0] = new QRadioButton(QStringLiteral("Windows 98/Me"), osFrame);
    OpOS[1] = new QRadioButton(QStringLiteral("Windows Xp"), osFrame);
    for (int entry = 0; entry < 2; ++entry) {
        OpOS[entry]->setObjectName(QStringLiteral("OpOS_%1").arg(entry));
        osLayout->addWidget(OpOS[entry]);
        connect(OpOS[entry], &QRadioButton::toggled, this, [this](bool on) {
            if (on) onTimingOptionChosen();
        });
    }

    auto* frames = new QHBoxLayout;
    frames->addWidget(rangeFrame);
    frames->addWidget(osFrame);
    layout->addLayout(frames);

    cmbOK_SR = new QPushButton(QStringLiteral("OK"), this);
    cmbOK_SR->setObjectName(QStringLiteral("cmbOK_SR"));
    cmbOK_SR->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmbOK_SR);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmbOK_SR, &QPushButton::clicked, this, &frmSetting::confirm);
    load();
    connect(ComboSelect, &QComboBox::currentIndexChanged, this, &frmSetting::onPortSelected);
    adjustSize();
    centreOnScreen(*this);
}

void frmSetting::load() {
    // Loaded afresh, the dialog is unconfirmed until its OK.
    commands_.post(command::ReopenSettings{});
    // The dialog's first load is the main window's and the session's start.
    control_.startSession();
    Option32->setChecked(true);
    Option64->setChecked(false);
    ComboSelect->setCurrentIndex(0);
    onPortSelected(0);
    OpOS[1]->setChecked(true);
}

void frmSetting::onPortSelected(int index) {
    if (index < 0) return;
    commands_.post(command::SelectPort{index + 1});
}

void frmSetting::onTimingOptionChosen() {
    // "Windows 98/Me" chooses the timing without the settle waits around each frame.
    commands_.post(command::ChooseTiming{OpOS[0]->isChecked()});
}

void frmSetting::confirm() {
    // The main window comes and this dialog goes once the engine reports the
    // port open; a port that cannot be opened says why and leaves it here.
    commands_.post(command::ConfirmSettings{Option64->isChecked()});
}

void frmSetting::reject() { close(); }

void frmSetting::showPortDevices() {
    // The device beside each entry, as the settings file names it now: the
    // port opens whatever that says when OK is pressed.
    // One reading of the file for all the entries.
    const LoadedSettings loaded = loadSettings();
    for (int port = 1; port <= kPortCount; ++port) {
        ComboSelect->setItemText(port - 1, QStringLiteral("Com%1 19200,n,8,1  (").arg(port) + portDevice(loaded.reading, port) +
                                               QLatin1Char(')'));
    }
}

void frmSetting::showEvent(QShowEvent* event) {
    showPortDevices();
    QDialog::showEvent(event);
}

void frmSetting::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!views_.session().settingsConfirmed) {
        control_.endProgram({});
        return;
    }
    // The port Control > Setting Baudrate closed stays closed: polling has stopped.
    commands_.post(command::AbandonPortChange{});
}

}  // namespace corvanta
