#pragma once
// StatusPanels: the main window's status bar. Panels 1 to 4 (the status or
// the log problem, the connection, the date and the time), then panels of
// ours that show only while they have something to say: the alarm counts,
// the window holding the line, the site bus.
#include <QObject>
#include <array>
#include <string>

#include "station/station_link.h"

class QLabel;
class QMainWindow;
class QTimer;

namespace corvanta {

class FrameLayout;
class StationViews;

class StatusPanels : public QObject {
    Q_OBJECT
public:
    // The panels go into frame's status bar.
    StatusPanels(QMainWindow& frame, FrameLayout& layout, const StationViews& views);

    // Puts the connection panel in at position 2: a step of the main window's load.
    void addConnectionPanel();
    void apply(const StationChanges& changes);
    // The alarm rows changed; the panel follows them, gathered.
    void alarmsChanged();

    QLabel* panel(int position) const;  // 1..4
    QLabel* alarmPanel() const { return alarmPanel_; }
    QLabel* pollingPanel() const { return pollingPanel_; }
    QLabel* sitePanel() const { return sitePanel_; }

private:
    void setConnectionPanel(const std::string& text);
    void setLogProblem(const std::string& text);
    void updateClockPanels();
    void updateAlarmPanel();

    QMainWindow& frame_;
    FrameLayout& layout_;
    const StationViews& views_;
    std::array<QLabel*, 4> panels_{};
    QLabel* alarmPanel_ = nullptr;
    QLabel* pollingPanel_ = nullptr;
    QLabel* sitePanel_ = nullptr;
    QTimer* alarmPanelTimer_ = nullptr;
    QTimer* clockPanelTimer_ = nullptr;
};

}  // namespace corvanta
