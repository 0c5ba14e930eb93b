/*
 * Builds the clock dialog in twips: one picker per ClockPicker from the kPickers table, separator
 * and caption labels, and the Set and Read buttons. The window never changes a selection itself.
 * Every choice and button press is posted as a command, and the selections come back through
 * refresh from the clock model. Four day pickers share one place, and refresh shows only the one
 * the model names. Closing posts CloseClockDialog and always accepts.
 */
#include "ui/frm_set_td.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "clock/clock_commands.h"
#include "clock/clock_dialog.h"
#include "ui/window_helpers.h"
#include "ui/window_context.h"
#include "ui/layout_fonts.h"
#include "ui/picker.h"
#include "ui/station_icon.h"
#include "ui/twips.h"

namespace corvanta {

namespace {

constexpr int kPickerWidth = 615, kPickerHeight = 315;

struct PickerPlace {
    const char* name;
    int left, top;
};

// Indexed by ClockPicker value, so the order must follow that enum. The four ComboDate entries
// share 120,120, and only one is shown at a time.
constexpr std::array<PickerPlace, kClockPickerCount> kPickers = {{
    {"ComboDate_0", 120, 120},
    {"ComboDate_1", 120, 120},
    {"ComboDate_2", 120, 120},
    {"ComboDate_3", 120, 120},
    {"ComboMonth", 1080, 120},
    {"ComboYear", 2040, 120},
    {"ComboHour", 120, 600},
    {"ComboMinute", 1080, 600},
    {"ComboSecond", 2040, 600},
    {"ComboID", 2040, 1080},
}};

QStringList entriesOf(ClockPicker picker) {
    const int count = clockPickerSize(picker);
    // Pickers up to ComboMonth, that is the day pickers and the month, number from 1. Every later
    // picker numbers from 0, with clockPickerSize giving the count.
    return Picker::numbered(picker <= ComboMonth ? 1 : 0, count);
}

}  // namespace

frmSetTD::frmSetTD(StationCommands& commands, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      commands_(commands) {
    setObjectName(QStringLiteral("frmSetTD"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Time / Date Set up"));
    setWindowIcon(stationIcon());
    setFixedSize(twipsSize(3600, 2205));
    setFont(controlFont());

    for (int p = 0; p < kClockPickerCount; ++p) {
        const auto which = static_cast<ClockPicker>(p);
        const PickerPlace& place = kPickers[static_cast<std::size_t>(p)];
        auto* picker = new Picker(entriesOf(which), this);
        picker->setObjectName(QString::fromLatin1(place.name));
        picker->setGeometry(twipsRect(place.left, place.top, kPickerWidth, kPickerHeight));
        // Each picker posts its own identity, captured here, together with the chosen index.
        connect(picker, &Picker::chosen, this, [this, which](int index) {
            commands_.post(command::ChooseClockPicker{which, index});
        });
        pickers_[static_cast<std::size_t>(p)] = picker;
    }

    auto label = [this](const char* text, int left, int top, int width, int height, qreal points) {
        auto* item = new QLabel(QString::fromLatin1(text), this);
        item->setGeometry(twipsRect(left, top, width, height));
        item->setFont(layoutFont(QStringLiteral("Tahoma"), points, true));
        return item;
    };
    // The separators fill the gaps between pickers. A picker at 120 ends at 735, so the label at
    // 840 sits before the next picker at 1080.
    label("/", 840, 120, 240, kPickerHeight, 14.25);
    label("/", 1800, 120, 240, kPickerHeight, 14.25);
    label(":", 840, 600, 240, kPickerHeight, 14.25);
    label(":", 1800, 600, 240, kPickerHeight, 14.25);
    label("Date", 2880, 120, 615, kPickerHeight, 12);
    label("Time", 2880, 600, 615, kPickerHeight, 12);
    label("Select ID", 720, 1080, 1215, kPickerHeight, 12);

    const QFont buttonFont = layoutFont(QStringLiteral("Tahoma"), 8.25, true);
    cmdSet = new QPushButton(QStringLiteral("Set Clock"), this);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    cmdSet->setGeometry(twipsRect(240, 1680, 1215, 375));
    cmdRead = new QPushButton(QStringLiteral("Read Clock"), this);
    cmdRead->setObjectName(QStringLiteral("cmdRead"));
    cmdRead->setGeometry(twipsRect(1920, 1680, 1335, 375));
    for (QPushButton* button : {cmdSet, cmdRead}) {
        button->setFont(buttonFont);
        button->setAutoDefault(false);
    }
    connect(cmdSet, &QPushButton::clicked, this,
            [this] { commands_.post(command::SetClock{}); });
    connect(cmdRead, &QPushButton::clicked, this,
            [this] { commands_.post(command::ReadClock{}); });

    // A default model sets the first selections and the visible day picker before the window is
    // shown.
    refresh(ClockDialogModel{});
    centreOnScreen(*this);
}

void frmSetTD::refresh(const ClockDialogModel& model) {
    for (int p = 0; p < kClockPickerCount; ++p) {
        Picker* picker = pickers_[static_cast<std::size_t>(p)];
        picker->showSelection(model.selection[static_cast<std::size_t>(p)]);
        // Only the day pickers change visibility. Exactly one day picker shows when
        // visibleDayPicker matches its index, and all are hidden when it matches none.
        if (p <= Day31) picker->setVisible(model.visibleDayPicker == p);
    }
}

void frmSetTD::closeEvent(QCloseEvent* event) {
    // Unlike the Remote Keyboard, closing asks nothing and always posts the close command.
    commands_.post(command::CloseClockDialog{});
    event->accept();
}

}  // namespace corvanta
