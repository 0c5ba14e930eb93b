/*
 * Builds a fixed-size window of unit buttons and colour indicators from a StatusLayout table. The
 * two static layouts differ only in their numbers, so frmStatus and frmStatus32 are the same
 * StatusWindow fed different tables. Clicking a button calls openUnit with its unit number.
 * Hovering either control asks toolTipSource_ for its text through the event filter. Colours are
 * set and read by unit number, and a unit outside the window's range is passed over.
 */
#include "ui/frm_status.h"

#include <QEvent>
#include <QGroupBox>
#include <QPushButton>

#include "protocol/frames.h"
#include "ui/indicator.h"
#include "ui/layout_fonts.h"
#include "ui/twips.h"
#include "ui/window_helpers.h"

namespace corvanta {

// Sixty-four units in sixteen rows make four columns. Unit 37 lands in column 2, row 5, so y = 120
// + 5 * 480 = 2520, with its button at x 3480 and its indicator at x 4320.
const StatusLayout frmStatus::kLayout{
    64, 16, 6360, 7785, 735, 375, {120, 1800, 3480, 5160}, {960, 2640, 4320, 6000},
    195, 375, 120, 480, "Status 64 Unit", "Add ", false};

// Thirty-two units in eight rows also make four columns. Unit 13 is column 1, row 5, so y = 480 +
// 5 * 480 = 2880, with its button at x 1560.
const StatusLayout frmStatus32::kLayout{
    32, 8, 5385, 4560, 615, 375, {240, 1560, 2880, 4200}, {960, 2280, 3600, 4920},
    195, 375, 480, 480, "Status 32 Unit", "Add", true};

QColor toQColor(IndicatorColour colour) {
    const Rgb rgb = rgbOf(colour);
    return QColor(rgb.r, rgb.g, rgb.b);
}

StatusWindow::StatusWindow(const StatusLayout& layout, std::function<void(int)> openUnit, QWidget* parent)
    // A dialog of the main window, so that the window system keeps it above
    // the main window when the operator clicks into that.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      layout_(layout) {
    // Closing a status window forgets its colours; the next use builds it afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(layout.caption));
    setFont(controlFont());
    setFixedSize(twipsSize(layout.innerWidth, layout.innerHeight));

    // The frame draws the border and caption only; the controls keep their
    // positions relative to the window, as laid out.
    if (layout.framed) {
        auto* frame = new QGroupBox(QStringLiteral("32 Address"), this);
        frame->setObjectName(QStringLiteral("Fram"));
        frame->setGeometry(twipsRect(120, 0, 5175, 4455));
    }

    // Units fill each column top to bottom before moving right, since column is the quotient and
    // row the remainder.
    for (int unit = 0; unit < layout.unitCount; ++unit) {
        const int column = unit / layout.rowsPerColumn;
        const int row = unit % layout.rowsPerColumn;
        const int y = layout.firstRowY + row * layout.rowPitch;

        auto* button = new QPushButton(
            QString::fromLatin1(layout.buttonPrefix) + QString::fromStdString(twoDigitText(unit)),
            this);
        button->setObjectName(QStringLiteral("cmbAddress_%1").arg(unit));
        button->setGeometry(twipsRect(layout.buttonX[column], y, layout.buttonWidth,
                                      layout.buttonHeight));
        button->setAutoDefault(false);
        // Each button keeps its own copy of openUnit and its unit number, so the callback needs no
        // lookup of the sender.
        connect(button, &QPushButton::clicked, this, [openUnit, unit] { openUnit(unit); });
        buttons_[unit] = button;

        auto* indicator = new Indicator(this);
        indicator->setObjectName(QStringLiteral("shpStatus_%1").arg(unit));
        indicator->setGeometry(twipsRect(layout.indicatorX[column], y, layout.indicatorWidth,
                                         layout.indicatorHeight));
        indicators_[unit] = indicator;
        // The "unit" property lets eventFilter map whichever control is hovered back to its unit.
        for (QWidget* widget : {static_cast<QWidget*>(button), static_cast<QWidget*>(indicator)}) {
            widget->setProperty("unit", unit);
            widget->installEventFilter(this);
        }

    }
    centreOnScreen(*this);
}

bool StatusWindow::eventFilter(QObject* watched, QEvent* event) {
    // The tooltip text is set just before the ToolTip event reaches the widget. The base filter
    // returns false, so the widget then shows the fresh text.
    if (event->type() == QEvent::ToolTip && toolTipSource_) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            widget->setToolTip(toolTipSource_(widget->property("unit").toInt()));
    }
    return QWidget::eventFilter(watched, event);
}

QPushButton* StatusWindow::button(int unit) const {
    // Bounded by the layout's count rather than the array's, so units 32 to 63 give nullptr on the
    // 32-unit window.
    return unit >= 0 && unit < layout_.unitCount ? buttons_[unit] : nullptr;
}

Indicator* StatusWindow::indicator(int unit) const {
    return unit >= 0 && unit < layout_.unitCount ? indicators_[unit] : nullptr;
}

void StatusWindow::setIndicator(int unit, IndicatorColour colour) {
    if (Indicator* shape = indicator(unit)) shape->setColour(toQColor(colour));
}

QColor StatusWindow::indicatorColour(int unit) const {
    const Indicator* shape = indicator(unit);
    return shape != nullptr ? shape->colour() : QColor();
}

frmStatus::frmStatus(std::function<void(int)> openUnit,
                     QWidget* parent)
    : StatusWindow(kLayout, std::move(openUnit), parent) {
    setObjectName(QStringLiteral("frmStatus"));
}

frmStatus32::frmStatus32(std::function<void(int)> openUnit,
                         QWidget* parent)
    : StatusWindow(kLayout, std::move(openUnit), parent) {
    setObjectName(QStringLiteral("frmStatus32"));
}

}  // namespace corvanta
