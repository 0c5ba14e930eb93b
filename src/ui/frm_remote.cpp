/*
 * Lays out the Remote Keyboard in twips: a grid that repaints only the cells the engine reports as
 * changed, seven keys, and two address pickers of which the model shows one. Key presses, picker
 * choices and the close request go to the engine as posted commands. Programming, Reset and
 * closing first ask the operator. refresh copies the engine's model into model_, and both press
 * and the picker handlers read its picker index.
 */
#include "ui/frm_remote.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>

#include "remote/remote_screen.h"
#include "remote/remote_session.h"
#include "protocol/frames.h"
#include "ui/window_helpers.h"
#include "ui/window_context.h"
#include "ui/operator_dialogs.h"
#include "ui/layout_fonts.h"
#include "ui/picker.h"
#include "ui/station_icon.h"
#include "ui/twips.h"

namespace corvanta {

namespace {

// Cell geometry in twips: pitch 240 across and 360 down, each cell 225 x 345.
constexpr int kGridLeft = 360, kGridTop = 120;
// Each pitch is 15 twips larger than the cell, which leaves a 15 twip gap between neighbouring
// cells.
constexpr int kColumnPitch = 240, kRowPitch = 360;
constexpr int kCellWidth = 225, kCellHeight = 345;

struct KeyPlace {
    const char* caption;
    int left, top;
};

// Each key's caption and its position in twips. The array index is the key number passed to press
// and tested against KeyProgramming, KeyUp and KeyReset, so the order must match those numbers.
constexpr std::array<KeyPlace, 7> kKeys = {{
    {"Programming", 240, 4200},
    {"Up", 240, 4680},
    {"Down", 2400, 4680},
    {"Enter", 4560, 4680},
    {"Reset", 4560, 5160},
    {"Erase character", 240, 5160},
    {"Save String input", 2400, 5160},
}};

}  // namespace

RemoteGrid::RemoteGrid(const RemoteScreen& screen, QWidget* parent)
    : QWidget(parent),
      screen_(screen),
      font_(layoutFont(QStringLiteral("Arial"), 12, true)),
      repaint_(new QTimer(this)) {
    setObjectName(QStringLiteral("RemoteGrid"));
    // Single-shot timer: the first change starts it, and later changes within the interval only
    // add to dirty_, so a burst produces one update.
    repaint_->setSingleShot(true);
    repaint_->setInterval(kRepaintMs);
    connect(repaint_, &QTimer::timeout, this, [this] {
        // The gathered region is repainted and then emptied, so a change arriving after the
        // timeout starts a fresh round.
        update(dirty_);
        dirty_ = QRegion();
    });
    // The grid is placed at 360,120 in the window. With 41 columns and 11 rows it measures 240 x
    // 40 + 225 = 9,825 by 360 x 10 + 345 = 3,945 twips.
    setGeometry(twipsRect(kGridLeft, kGridTop, kColumnPitch * (RemoteScreen::kColumns - 1) + kCellWidth,
                          kRowPitch * (RemoteScreen::kRows - 1) + kCellHeight));
}

QRect RemoteGrid::cellRect(int row, int col) {
    // Rows count from 1, so row 1 sits at the top edge. For example, row 3, column 2 starts at 480
    // across and 720 down.
    return twipsRect(kColumnPitch * col, kRowPitch * (row - 1), kCellWidth, kCellHeight);
}

void RemoteGrid::cellChanged(int row, int col) {
    // Row 0 marks the whole grid dirty rather than a single cell.
    dirty_ += row == 0 ? rect() : cellRect(row, col);
    // The timer is started only when idle, because restarting it on every character would keep
    // delaying the repaint during a steady stream.
    if (!repaint_->isActive()) repaint_->start();
}

void RemoteGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setFont(font_);
    const QColor face = palette().color(QPalette::Button);
    const QColor textColour = palette().color(QPalette::ButtonText);
    const QRect dirty = event->rect();
    for (int row = 1; row <= RemoteScreen::kRows; ++row) {
        for (int col = 0; col < RemoteScreen::kColumns; ++col) {
            const QRect rect = cellRect(row, col);
            // Only cells that meet the area being repainted are drawn.
            if (!rect.intersects(dirty)) continue;
            const RemoteCell& cell = screen_.cell(row, col);
            // The background is always painted, so a cell that has been emptied loses its old
            // glyph before the empty check skips the text.
            painter.fillRect(rect, cell.white ? QColor(Qt::white) : face);
            if (!cell.filled) continue;
            painter.setPen(textColour);
            const char32_t glyph = remoteGlyph(cell.text);
            painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
        }
    }
}

frmRemote::frmRemote(const RemoteScreen& screen, StationCommands& commands, OperatorDialogs& dialogs,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      commands_(commands),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmRemote"));
    // Closing discards the window; a Reset only hides it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Remote Keyboard"));
    setWindowIcon(stationIcon());
    setFixedSize(twipsSize(10410, 5730));
    setFont(controlFont());

    grid_ = new RemoteGrid(screen, this);

    const QFont keyFont = layoutFont(QStringLiteral("Arial"), 9.75, true);
    for (int k = 0; k < kRemoteKeyCount; ++k) {
        const KeyPlace& place = kKeys[static_cast<std::size_t>(k)];
        auto* key = new QPushButton(QString::fromLatin1(place.caption), this);
        // The objects are named CmdPRG_0 to CmdPRG_6 by key index.
        key->setObjectName(QStringLiteral("CmdPRG_%1").arg(k));
        key->setGeometry(twipsRect(place.left, place.top, 2000, 375));
        key->setFont(keyFont);
        // Buttons with auto-default off do not take the Enter key by focus.
        key->setAutoDefault(false);
        connect(key, &QPushButton::clicked, this, [this, k] { press(k); });
        CmdPRG[static_cast<std::size_t>(k)] = key;
    }

    auto* label = new QLabel(QStringLiteral("Select Address:"), this);
    label->setGeometry(twipsRect(6480, 4320, 1695, 255));
    label->setFont(layoutFont(QStringLiteral("Tahoma"), 9.75, true));

    // Both pickers share one place, and refresh shows only the one the model chooses.
    Combo64 = new Picker(Picker::numbered(0, 64, QStringLiteral("Address ")), this);
    Combo64->setObjectName(QStringLiteral("Combo64"));
    combo32 = new Picker(Picker::numbered(0, 32, QStringLiteral("Address ")), this);
    combo32->setObjectName(QStringLiteral("combo32"));
    for (Picker* picker : {Combo64, combo32}) {
        picker->setGeometry(twipsRect(8280, 4320, 1215, 315));
        connect(picker, &Picker::chosen, this, [this](int index) {
            // The index is stored at once, so a Programming press before the next refresh asks
            // about the newly chosen address.
            model_.pickerIndex = index;
            commands_.post(command::SelectRemoteAddress{index});
        });
    }
    refresh(model_);
    centreOnScreen(*this);
}

void frmRemote::press(int index) {
    if (index == KeyProgramming) {
        // max(0, ...) keeps a negative picker index at address 0 in the question.
        const std::string address = twoDigitText(std::max(0, model_.pickerIndex));
        if (!dialogs_.askYesNo(QString::fromLatin1(kProgrammingTitle),
                               QString::fromLocal8Bit(programmingQuestion(address).c_str()), false))
            return;
    } else if (index == KeyReset) {
        if (!dialogs_.askYesNo(QString::fromLatin1(kResetTitle), QString::fromLatin1(kResetQuestion), true)) return;
    }
    // The command is reached only after any confirmation, so a refused Programming or Reset sends
    // nothing.
    commands_.post(command::PressRemoteKey{index});
}

void frmRemote::refresh(const RemoteKeyboardModel& model) {
    model_ = model;
    // Keys from KeyUp onward follow the model; the Programming key is left as it is.
    for (int k = KeyUp; k < kRemoteKeyCount; ++k) CmdPRG[static_cast<std::size_t>(k)]->setEnabled(model.keysEnabled);
    Combo64->setVisible(model.picker64);
    combo32->setVisible(!model.picker64);
    Picker* shown = model.picker64 ? Combo64 : combo32;
    // Only the visible picker takes the new selection.
    shown->showSelection(model.pickerIndex);
}

void frmRemote::closeEvent(QCloseEvent* event) {
    // A refusal ignores the event and the window stays open. Acceptance posts the close command
    // before the window is destroyed.
    if (dialogs_.askYesNo(QString::fromLatin1(kAppTitle), QString::fromLatin1(kCloseRemoteQuestion), true)) {
        commands_.post(command::CloseRemoteKeyboard{});
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace corvanta
