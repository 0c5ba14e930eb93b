#pragma once
// The unit status windows: one button and one indicator per unit of the
// address range. frmStatus serves 00-63, frmStatus32 serves 00-31.
#include <QColor>
#include <QWidget>
#include <array>
#include <functional>

#include "protocol/station.h"

class QPushButton;

namespace corvanta {

class Indicator;

// Positions of one window's controls, in twips.
struct StatusLayout {
    int unitCount;
    int rowsPerColumn;
    int innerWidth, innerHeight;
    int buttonWidth, buttonHeight;
    std::array<int, 4> buttonX;
    std::array<int, 4> indicatorX;
    int indicatorWidth, indicatorHeight;
    int firstRowY, rowPitch;
    const char* caption;
    const char* buttonPrefix;  // "Add " or "Add"
    bool framed;               // the 32-unit window's "32 Address" frame
};

class StatusWindow : public QWidget {
    Q_OBJECT
public:
    // openUnit is called with the unit number when its button is clicked.
    StatusWindow(const StatusLayout& layout, std::function<void(int unit)> openUnit, QWidget* parent);

    int unitCount() const { return layout_.unitCount; }
    bool is64() const { return layout_.unitCount == kUnitCount; }
    // nullptr for a unit without a button on this window.
    QPushButton* button(int unit) const;
    Indicator* indicator(int unit) const;
    // A unit without an indicator on this window is passed over.
    void setIndicator(int unit, IndicatorColour colour);
    QColor indicatorColour(int unit) const;
    // The tooltip of a unit's button and indicator, asked for when it is shown
    // (the time of the unit's last answer); none by default.
    void setToolTipSource(std::function<QString(int unit)> source) { toolTipSource_ = std::move(source); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QString(int)> toolTipSource_;
    StatusLayout layout_;
    std::array<QPushButton*, kUnitCount> buttons_{};
    std::array<Indicator*, kUnitCount> indicators_{};
};

// "Status 64 Unit"
class frmStatus : public StatusWindow {
    Q_OBJECT
public:
    static const StatusLayout kLayout;
    frmStatus(std::function<void(int)> openUnit, QWidget* parent);
};

// "Status 32 Unit"
class frmStatus32 : public StatusWindow {
    Q_OBJECT
public:
    static const StatusLayout kLayout;
    frmStatus32(std::function<void(int)> openUnit, QWidget* parent);
};

QColor toQColor(IndicatorColour colour);

}  // namespace corvanta
