#include "ui/status_panels.h"

#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

#include "link/port_setup.h"
#include "ui/window_context.h"

namespace corvanta {

namespace {

QLabel* sunkenPanel(QWidget* parent, const QString& name, const QString& text = {}) {
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

}  // namespace

StatusPanels::StatusPanels(QMainWindow& frame, FrameLayout& layout, const StationViews& views)
    : QObject(&frame), frame_(frame), layout_(layout), views_(views) {
    // Panels 1, 3 and 4 exist from creation; the connection panel is put in
    // at position 2 when the window loads.
    panels_[0] = sunkenPanel(&frame_, QStringLiteral("panel1"), QStringLiteral("Status"));
    panels_[2] = sunkenPanel(&frame_, QStringLiteral("panel3"));
    panels_[3] = sunkenPanel(&frame_, QStringLiteral("panel4"));
    frame_.statusBar()->addWidget(panels_[0], 1);
    frame_.statusBar()->addPermanentWidget(panels_[2]);
    frame_.statusBar()->addPermanentWidget(panels_[3]);
    // The alarm panel comes after the four panels of the station's own.
    // Panels of ours, hidden until they have something to say.
    const auto addPanel = [this](const char* name) {
        QLabel* panel = sunkenPanel(&frame_, QString::fromLatin1(name));
        panel->setTextFormat(Qt::PlainText);
        panel->setVisible(false);
        frame_.statusBar()->addPermanentWidget(panel);
        return panel;
    };
    alarmPanel_ = addPanel("panelAlarms");
    alarmPanel_->setAutoFillBackground(true);
    // While a window holds the line: which one, and for which unit.
    pollingPanel_ = addPanel("panelPolling");
    // The site bus's state, only where a broker is set.
    sitePanel_ = addPanel("panelSite");
    alarmPanelTimer_ = new QTimer(this);
    alarmPanelTimer_->setSingleShot(true);
    alarmPanelTimer_->setInterval(100);
    connect(alarmPanelTimer_, &QTimer::timeout, this, &StatusPanels::updateAlarmPanel);
    clockPanelTimer_ = new QTimer(this);
    connect(clockPanelTimer_, &QTimer::timeout, this, &StatusPanels::updateClockPanels);
    clockPanelTimer_->start(1000);
    updateClockPanels();
    // Their texts keep their length: at a fixed size a new text repaints the
    // panel only, instead of laying out the whole status bar every second.
    for (QLabel* panel : {panels_[2], panels_[3]}) panel->setFixedSize(panel->sizeHint());
}

void StatusPanels::addConnectionPanel() {
    panels_[1] = sunkenPanel(&frame_, QStringLiteral("MyKey"), QString::fromLatin1(kNotConnectText));
    panels_[1]->setTextFormat(Qt::PlainText);
    frame_.statusBar()->insertWidget(1, panels_[1]);
    layout_.keepPanelsApart();
}

void StatusPanels::apply(const StationChanges& changes) {
    if (changes.connectionPanel) setConnectionPanel(*changes.connectionPanel);
    if (changes.logProblem) setLogProblem(*changes.logProblem);
    if (changes.pollingPaused) {
        pollingPanel_->setText(QString::fromStdString(*changes.pollingPaused));
        pollingPanel_->setVisible(!changes.pollingPaused->empty());
    }
    if (changes.sitePanel) {
        const bool shown = sitePanel_->isVisibleTo(&frame_);
        sitePanel_->setText(QString::fromStdString(*changes.sitePanel));
        sitePanel_->setVisible(!changes.sitePanel->empty());
        if (shown != sitePanel_->isVisibleTo(&frame_)) layout_.keepPanelsApart();
    }
}

void StatusPanels::alarmsChanged() {
    // Gathered: a unit flapping its alarm must not flood the windows.
    if (!alarmPanelTimer_->isActive()) alarmPanelTimer_->start();
}

void StatusPanels::updateClockPanels() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("MM-dd-yyyy"));
    if (panels_[2]->text() != date) panels_[2]->setText(date);
    panels_[3]->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

QLabel* StatusPanels::panel(int position) const {
    return position >= 1 && position <= 4 ? panels_[position - 1] : nullptr;
}

void StatusPanels::updateAlarmPanel() {
    const AlarmView& view = views_.alarmView();
    alarmPanel_->setText(QString::fromStdString(view.countText));
    // Red while anything waits for acknowledgement, yellow while alarms are
    // active and acknowledged, green when all is quiet.
    const QColor colour = view.unacknowledged > 0 ? QColor(255, 0, 0)
                          : view.active > 0       ? QColor(255, 255, 0)
                                                  : QColor(0, 255, 0);
    QPalette palette = alarmPanel_->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, colour == QColor(255, 0, 0) ? Qt::white : Qt::black);
    alarmPanel_->setPalette(palette);
    alarmPanel_->setVisible(true);
    layout_.keepPanelsApart();
}

void StatusPanels::setConnectionPanel(const std::string& text) {
    layout_.ensureLoaded();
    panels_[1]->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    layout_.keepPanelsApart();
}

void StatusPanels::setLogProblem(const std::string& text) {
    // The first panel carries the problem for as long as lines wait to be
    // written; the operator must not take a silent log for a quiet line.
    panels_[0]->setTextFormat(Qt::PlainText);
    panels_[0]->setText(text.empty() ? QStringLiteral("Status") : QString::fromStdString(text));
    panels_[0]->setStyleSheet(text.empty() ? QString() : QStringLiteral("color: #c00000;"));
    layout_.keepPanelsApart();
}

}  // namespace corvanta
