#include "ui/mdimain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/settings.h"
#include "supervision/supervisor.h"
#include "ui/document_actions.h"
#include "ui/frm_document.h"
#include "ui/frm_logo.h"
#include "ui/main_menus.h"
#include "ui/operator_dialogs.h"
#include "ui/station_icon.h"
#include "ui/status_panels.h"
#include "ui/twips.h"
#include "ui/unit_windows.h"
#include "ui/window_helpers.h"
#include "ui/window_set.h"
#include "ui/workspace_arrange.h"

namespace corvanta {

Mdimain::Mdimain(OperatorDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      endProgram_([] { QCoreApplication::exit(0); }),
      mdiArea_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("Mdimain"));
    setWindowTitle(QStringLiteral("Corvanta Application"));
    setWindowIcon(stationIcon());
    mdiArea_->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(mdiArea_);
    // An empty workspace tells a newcomer where the units are, quietly, in
    // its middle, until a window opens.
    workspaceHint_ = new QLabel(QStringLiteral("Control > View Status shows the units"), mdiArea_->viewport());
    workspaceHint_->setObjectName(QStringLiteral("workspaceHint"));
    workspaceHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette quiet = workspaceHint_->palette();
    quiet.setColor(QPalette::WindowText, palette().color(QPalette::Light));
    workspaceHint_->setPalette(quiet);
    auto* middle = new QVBoxLayout(mdiArea_->viewport());
    middle->addWidget(workspaceHint_, 0, Qt::AlignCenter);
    // Each part sees only the sides of this frame it uses.
    StationCommands& commands = *this;
    const StationViews& views = *this;
    SessionControl& control = *this;
    Workspace& workspace = *this;
    FrameLayout& layout = *this;
    // The window set's, passed on: the window set opens unit windows, so it
    // is made after them.
    StatusWindows& statusWindows = *this;
    unitWindows_ = std::make_unique<UnitWindows>(statusWindows, commands, views, workspace);
    documents_ = new DocumentActions(*this, workspace, views, dialogs_);
    windows_ = new WindowSet(*this, workspace, commands, views, control, dialogs_, *unitWindows_, *documents_);
    buildMainMenus(*menuBar(), *this, *documents_);
    panels_ = new StatusPanels(*this, layout, views);
}

Mdimain::~Mdimain() { detachStation(); }

void Mdimain::setLink(StationLink& link, const SystemClock& clock, std::filesystem::path logFolder) {
    link_ = &link;
    uiClock_ = &clock;
    logFolder_ = std::move(logFolder);
    link_->setChangesArrived([this] { takeChanges(); });
    takeChanges();
}

void Mdimain::detachStation() {
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) delete sub;
    // The windows that hold the line stand on their own beside this one.
    windows_->closeEngineWindows();
    detachLink();
}

void Mdimain::detachLink() {
    if (link_ != nullptr) link_->setChangesArrived(nullptr);
    link_ = nullptr;
}

void Mdimain::post(EngineCommand command) {
    if (link_ != nullptr) link_->post(std::move(command));
}

void Mdimain::forgetShownColours() {
    if (link_ != nullptr) link_->forgetShownColours();
}

void Mdimain::takeChanges() {
    if (link_ == nullptr) return;
    StationChanges changes = link_->takeChanges();
    if (changes.session) {
        // Every OK that opened the port counts, also one after Control >
        // Setting Baudrate, when the session was confirmed long before.
        const bool confirmedNow = changes.session->settingsConfirmed &&
                                  changes.session->settingsConfirmations != session_.settingsConfirmations;
        const bool rangeChanged = changes.session->range64 != session_.range64;
        session_ = *changes.session;
        if (rangeChanged) windows_->followRangeChange();
        if (confirmedNow) {
            showMain();
            windows_->hideSettings();
        }
    }
    panels_->apply(changes);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        if (changes.indicatorChanged.test(static_cast<std::size_t>(unit)))
            windows_->setUnitIndicator(unit, changes.indicators[static_cast<std::size_t>(unit)]);
    }
    if (changes.alarms) {
        alarmView_ = std::move(*changes.alarms);
        panels_->alarmsChanged();
        windows_->alarmsChanged();
    }
    windows_->noteAnswers(changes);
    // A window the engine hides goes before the main window comes forward;
    // one it shows comes after, in front.
    windows_->hideRemoteIfAsked(changes);
    if (changes.showMain) showMain();
    windows_->applyRemote(changes);
    windows_->applyClock(changes);
    unitWindows_->applyLines(changes);
    for (Message& message : changes.messages) messages_.push_back(std::move(message));
    while (messages_.size() > kMaxWaitingMessages) messages_.pop_front();
    showWaitingMessages();
}

void Mdimain::showWaitingMessages() {
    // A box runs an event loop of its own, in which more changes arrive;
    // their messages wait for this one to be answered.
    if (showingMessages_) return;
    showingMessages_ = true;
    while (!messages_.empty()) {
        const Message message = std::move(messages_.front());
        messages_.pop_front();
        dialogs_.showMessage(QString::fromStdString(message.title), QString::fromLocal8Bit(message.text.c_str()));
    }
    showingMessages_ = false;
}

void Mdimain::endProgram(const std::string& reason) {
    if (endReason_.empty()) endReason_ = reason;
    if (endProgram_) endProgram_();
}

void Mdimain::start() { windows_->showSettings(); }

void Mdimain::applyStoredGeometry() {
    const StoredGeometry stored = storedMainGeometry();
    // The store can hold anything: a window far larger than the screen makes
    // the windowing system allocate for it (seconds, gigabytes), one far off
    // it cannot be found, one with its title bar off the screen cannot be
    // moved, one too small runs its status panels into one another. So the
    // window, frame and all, fits the available screen, at least at its
    // minimum size. The left and top place the frame: the title bar's edge
    // is exactly there, however thick the window system draws it.
    const QScreen* shown = screenOf(*this);
    const QRect area = shown != nullptr ? shown->availableGeometry() : QRect(0, 0, 800, 600);
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        // Not known before the window is first shown: a border and a caption
        // as tall as two lines of text.
        const int border = 4;
        frame = QMargins(border, border + 2 * fontMetrics().height(), border, border);
    }
    keepPanelsApart();
    const QSize room(qMax(1, area.width() - frame.left() - frame.right()),
                     qMax(1, area.height() - frame.top() - frame.bottom()));
    const int w = std::clamp(twipsToPixels(stored.width), qMin(minimumWidth(), room.width()), room.width());
    const int h = std::clamp(twipsToPixels(stored.height), qMin(minimumHeight(), room.height()), room.height());
    const QPoint wanted(twipsToPixels(stored.left), twipsToPixels(stored.top));
    move(placeWithin(wanted, QSize(w, h).grownBy(frame), area));
    resize(w, h);
}

void Mdimain::keepPanelsApart() {
    // Never so narrow that the status panels overlap, whatever they show
    // (up to the screen's width), nor so low that the workspace is gone.
    const QScreen* shown = screenOf(*this);
    const int widest = shown != nullptr ? shown->availableGeometry().width() : QWIDGETSIZE_MAX;
    const int width = qMin(statusBar()->sizeHint().width(), widest);
    const int height = menuBar()->sizeHint().height() + statusBar()->sizeHint().height() + 3 * fontMetrics().height();
    setMinimumSize(width, height);
    keepOnScreen();
}

void Mdimain::keepOnScreen() {
    // A window grown to its new minimum, or given back its place and size
    // after being maximised, is moved back onto the screen where it left it.
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) return;
    const QScreen* shown = screenOf(*this);
    if (shown == nullptr) return;
    const QRect frame = frameGeometry();
    const QPoint place = placeWithin(frame.topLeft(), frame.size(), shown->availableGeometry());
    if (place != frame.topLeft()) move(place);
}

void Mdimain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The window system applies the place and size it restores after this.
    if (event->type() == QEvent::WindowStateChange) QTimer::singleShot(0, this, &Mdimain::keepOnScreen);
}

void Mdimain::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    applyStoredGeometry();
    panels_->addConnectionPanel();
}

void Mdimain::startSession() {
    if (sessionStarted_) return;
    sessionStarted_ = true;
    ensureLoaded();
    post(command::StartSession{});
}

const RemoteScreen& Mdimain::remoteScreen() const { return windows_->remoteScreen(); }

StatusWindow* Mdimain::statusWindowOfRange() { return windows_->statusWindowOfRange(); }

StatusWindow* Mdimain::statusWindow(bool range64) const { return windows_->statusWindow(range64); }

void Mdimain::showStatusWindow() { windows_->showStatusWindow(); }

frmSetting* Mdimain::settingsDialog() const { return windows_->settings(); }

frmRemote* Mdimain::remoteKeyboard() const { return windows_->remote(); }

frmSetTD* Mdimain::clockDialog() const { return windows_->clock(); }

frmAlarms* Mdimain::alarmSummary() const { return windows_->alarmSummary(); }

void Mdimain::subAlarmSummary() { windows_->showAlarmSummary(); }

void Mdimain::subHistory() { windows_->showHistory(); }

QLabel* Mdimain::statusPanel(int position) const { return panels_->panel(position); }

QLabel* Mdimain::alarmPanel() const { return panels_->alarmPanel(); }

QLabel* Mdimain::pollingPanel() const { return panels_->pollingPanel(); }

QLabel* Mdimain::sitePanel() const { return panels_->sitePanel(); }

void Mdimain::subAcknowledgeAll() {
    post(command::AcknowledgeAll{});
}

void Mdimain::subSilence() {
    post(command::Silence{});
}

void Mdimain::showMain() {
    if (!isVisible()) {
        showMaximized();
    } else if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void Mdimain::updateWorkspaceHint() { workspaceHint_->setVisible(mdiArea_->subWindowList().isEmpty()); }

frmDocument* Mdimain::addChild(std::unique_ptr<frmDocument> window) {
    frmDocument* document = window.get();
    QMdiSubWindow* sub = mdiArea_->addSubWindow(window.release());
    sub->setAttribute(Qt::WA_DeleteOnClose);
    workspaceHint_->hide();
    // The area forgets a window while it is being destroyed: look once it is gone.
    connect(sub, &QObject::destroyed, this, &Mdimain::updateWorkspaceHint, Qt::QueuedConnection);
    sub->setWindowIcon(windowIcon());
    sub->resize(sub->sizeHint());
    sub->showNormal();
    mdiArea_->setActiveSubWindow(sub);
    return document;
}

frmDocument* Mdimain::activeDocument() const {
    // The current child is the active one whether or not the application
    // itself has the focus.
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    return sub != nullptr ? qobject_cast<frmDocument*>(sub->widget()) : nullptr;
}

QList<frmDocument*> Mdimain::documents() const {
    QList<frmDocument*> list;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (auto* document = qobject_cast<frmDocument*>(sub->widget())) list.append(document);
    return list;
}

void Mdimain::subSetTimeDate() {
    post(command::OpenClockDialog{});
}

void Mdimain::subRemoteKeyboard() {
    post(command::OpenRemoteKeyboard{});
}

void Mdimain::subSettingBaudrate() {
    post(command::BeginPortChange{});
    start();
}

void Mdimain::SubCascade() { cascadeShowingTitles(*mdiArea_); }

void Mdimain::SubTileHorizontal() { tileSubWindows(*mdiArea_, Qt::Horizontal); }

void Mdimain::SubTileVertical() { tileSubWindows(*mdiArea_, Qt::Vertical); }

void Mdimain::subAbout() {
    auto* about = new frmLogo(this);
    about->show();
}

void Mdimain::closeEvent(QCloseEvent* event) {
    // The children close first, each giving its unit back.
    bool unitWindowClosed = false;
    for (const frmDocument* document : documents()) unitWindowClosed |= document->isUnitWindow();
    mdiArea_->closeAllSubWindows();
    if (dialogs_.askYesNo(QString::fromLatin1(kAppTitle), QStringLiteral("Do you want to exit ? "), true)) {
        event->accept();
        endProgram("main window closed");
    } else {
        event->ignore();
        // The question took the front; the status window that a closed unit
        // window brought forward belongs there again.
        if (unitWindowClosed) showStatusWindow();
    }
}

}  // namespace corvanta
