#include "ui/mdimain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "clock/clock_dialog.h"
#include "link/port_setup.h"
#include "platform/settings.h"
#include "monitor/unit_log.h"
#include "protocol/frames.h"
#include "protocol/session.h"
#include "remote/remote_session.h"
#include "station/session_commands.h"
#include "supervision/supervisor.h"
#include "ui/frm_alarms.h"
#include "ui/frm_history.h"
#include "ui/frm_document.h"
#include "ui/frm_logo.h"
#include "ui/frm_remote.h"
#include "ui/frm_set_td.h"
#include "ui/frm_setting.h"
#include "ui/frm_status.h"
#include "ui/operator_dialogs.h"
#include "ui/station_icon.h"
#include "ui/twips.h"

namespace corvanta {

Mdimain::Mdimain(OperatorDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      endProgram_([] { QCoreApplication::exit(0); }),
      mdiArea_(new QMdiArea(this)),
      clockPanelTimer_(new QTimer(this)) {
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
    buildMenus();
    buildStatusBar();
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
    // The two exclusive windows stand on their own beside this one.
    delete remote_.data();
    delete clock_.data();
    delete alarms_.data();
    detachLink();
}

void Mdimain::detachLink() {
    if (link_ != nullptr) link_->setChangesArrived(nullptr);
    link_ = nullptr;
}

void Mdimain::post(StationLink::Command command) {
    if (link_ != nullptr) link_->post(std::move(command));
}

void Mdimain::takeChanges() {
    if (link_ == nullptr) return;
    StationChanges changes = link_->takeChanges();
    if (changes.session) {
        const bool confirmedNow = changes.session->settingsConfirmed && !session_.settingsConfirmed;
        session_ = *changes.session;
        if (confirmedNow) {
            showMain();
            if (settings_ != nullptr) settings_->hide();
        }
    }
    if (changes.connectionPanel) setConnectionPanel(*changes.connectionPanel);
    if (changes.logProblem) setLogProblem(*changes.logProblem);
    if (changes.pollingPaused) {
        pollingPanel_->setText(QString::fromStdString(*changes.pollingPaused));
        pollingPanel_->setVisible(!changes.pollingPaused->empty());
    }
    if (changes.sitePanel) {
        const bool shown = sitePanel_->isVisibleTo(this);
        sitePanel_->setText(QString::fromStdString(*changes.sitePanel));
        sitePanel_->setVisible(!changes.sitePanel->empty());
        if (shown != sitePanel_->isVisibleTo(this)) keepPanelsApart();
    }
    for (int unit = 0; unit < kUnitCount; ++unit) {
        if (changes.indicatorChanged.test(static_cast<std::size_t>(unit)))
            setUnitIndicator(unit, changes.indicators[static_cast<std::size_t>(unit)]);
    }
    if (changes.alarms) {
        alarmView_ = std::move(*changes.alarms);
        // Gathered: a unit flapping its alarm must not flood the windows.
        if (!alarmPanelTimer_->isActive()) alarmPanelTimer_->start();
        if (alarms_ != nullptr) alarms_->scheduleRefresh();
    }
    for (int unit = 0; unit < kUnitCount; ++unit) {
        if (changes.answered.test(static_cast<std::size_t>(unit)))
            lastAnswer_[static_cast<std::size_t>(unit)] = changes.lastAnswer[static_cast<std::size_t>(unit)];
    }
    // A window the engine hides goes before the main window comes forward;
    // one it shows comes after, in front.
    if (changes.remoteShown == false && remote_ != nullptr) remote_->hide();
    if (changes.showMain) showMain();
    applyRemoteChanges(changes);
    if (changes.clock) clockModel_ = *changes.clock;
    if (changes.showClock && clock_ == nullptr) clock_ = new frmSetTD(*this);
    if ((changes.clock || changes.showClock) && clock_ != nullptr) clock_->refresh(clockModel_);
    if (changes.showClock) {
        clock_->show();
        clock_->raise();
        clock_->activateWindow();
    }
    applyLines(changes);
    for (Message& message : changes.messages) messages_.push_back(std::move(message));
    while (messages_.size() > kMaxWaitingMessages) messages_.pop_front();
    showWaitingMessages();
}

void Mdimain::applyRemoteChanges(StationChanges& changes) {
    if (changes.cellChanged.any()) {
        remoteScreen_ = changes.screen;
        if (remote_ != nullptr) {
            if (changes.cellChanged.all()) {
                remote_->grid()->cellChanged(0, 0);
            } else {
                for (int i = 0; i < StationChanges::kCells; ++i) {
                    if (changes.cellChanged.test(static_cast<std::size_t>(i)))
                        remote_->grid()->cellChanged(i / RemoteScreen::kColumns + 1, i % RemoteScreen::kColumns);
                }
            }
        }
    }
    if (changes.remote) remoteModel_ = *changes.remote;
    if (changes.remoteShown == true) {
        if (remote_ == nullptr) remote_ = new frmRemote(*this);
        remote_->refresh(remoteModel_);
        remote_->grid()->cellChanged(0, 0);
        remote_->show();
        remote_->raise();
        remote_->activateWindow();
    } else if (changes.remote && remote_ != nullptr) {
        remote_->refresh(remoteModel_);
    }
}

void Mdimain::applyLines(StationChanges& changes) {
    for (int unit = 0; unit < kUnitCount; ++unit) {
        auto& lines = changes.lines[static_cast<std::size_t>(unit)];
        frmDocument* window = unitWindows_[static_cast<std::size_t>(unit)].data();
        if (lines.empty() || window == nullptr) continue;
        for (const std::string& line : lines) window->appendLine(line);
    }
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

void Mdimain::endProgram() {
    if (endProgram_) endProgram_();
}

void Mdimain::start() {
    if (settings_ == nullptr) settings_ = new frmSetting(*this);
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void Mdimain::buildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption,
                      void (Mdimain::*slot)(), const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        if (slot != nullptr) connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    add(file, "subOpen", QStringLiteral("&Open..."), &Mdimain::subOpen);
    add(file, "SubPrint", QStringLiteral("&Print..."), &Mdimain::SubPrint);
    file->addSeparator();
    add(file, "SubExit", QStringLiteral("E&xit"), &Mdimain::SubExit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    add(edit, "subCut", QStringLiteral("Cu&t"), &Mdimain::subCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    add(edit, "subCopy", QStringLiteral("&Copy"), &Mdimain::subCopy,
        QKeySequence(Qt::CTRL | Qt::Key_C));
    // Ctrl+P pastes here; Ctrl+V is deliberately left unbound.
    add(edit, "SubPaste", QStringLiteral("&Paste"), &Mdimain::SubPaste,
        QKeySequence(Qt::CTRL | Qt::Key_P));

    QMenu* control = menuBar()->addMenu(QStringLiteral("Con&trol"));
    control->setObjectName(QStringLiteral("mnuControl"));
    add(control, "SubViewStatus", QStringLiteral("Vie&w Status"), &Mdimain::SubViewStatus);
    add(control, "SubSettingBaudrate", QStringLiteral("&Setting Baudrate"),
        &Mdimain::SubSettingBaudrate);
    add(control, "SubSetTimeDate", QStringLiteral("Set Time / Date"), &Mdimain::SubSetTimeDate);
    add(control, "SubRemoteKeyboard", QStringLiteral("&Remote Keyborad"), &Mdimain::SubRemoteKeyboard);

    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Windows"));
    windows->setObjectName(QStringLiteral("mnuWindows"));
    add(windows, "SubCascade", QStringLiteral("&Cascade"), &Mdimain::SubCascade);
    add(windows, "SubTileHorizontal", QStringLiteral("Tile &Horizontal"),
        &Mdimain::SubTileHorizontal);
    add(windows, "SubTileVertical", QStringLiteral("Tile &Vertical"), &Mdimain::SubTileVertical);

    // Alarm handling beside the units' indicators; after the original menus.
    QMenu* alarms = menuBar()->addMenu(QStringLiteral("&Alarms"));
    alarms->setObjectName(QStringLiteral("mnuAlarms"));
    add(alarms, "SubAlarmSummary", QStringLiteral("Alarm &Summary"), &Mdimain::SubAlarmSummary);
    add(alarms, "SubAcknowledgeAll", QStringLiteral("&Acknowledge All"), &Mdimain::SubAcknowledgeAll);
    add(alarms, "SubSilence", QStringLiteral("S&ilence"), &Mdimain::SubSilence);
    add(alarms, "SubHistory", QStringLiteral("&History..."), &Mdimain::SubHistory);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    add(help, "SubAbout", QStringLiteral("&About "), &Mdimain::SubAbout);
}

void Mdimain::buildStatusBar() {
    // Panels 1, 3 and 4 exist from creation; the connection panel is put in
    // at position 2 when the window loads.
    panels_[0] = new QLabel(QStringLiteral("Status"), this);
    panels_[2] = new QLabel(this);
    panels_[3] = new QLabel(this);
    for (int position : {0, 2, 3}) {
        panels_[position]->setObjectName(QStringLiteral("panel%1").arg(position + 1));
        panels_[position]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    statusBar()->addWidget(panels_[0], 1);
    statusBar()->addPermanentWidget(panels_[2]);
    statusBar()->addPermanentWidget(panels_[3]);
    // The alarm panel comes after the four panels of the station's own.
    // Panels of ours, hidden until they have something to say.
    const auto addPanel = [this](const char* name) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setVisible(false);
        statusBar()->addPermanentWidget(panel);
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
    connect(alarmPanelTimer_, &QTimer::timeout, this, &Mdimain::updateAlarmPanel);
    connect(clockPanelTimer_, &QTimer::timeout, this, &Mdimain::updateClockPanels);
    clockPanelTimer_->start(1000);
    updateClockPanels();
    // Their texts keep their length: at a fixed size a new text repaints the
    // panel only, instead of laying out the whole status bar every second.
    for (QLabel* panel : {panels_[2], panels_[3]}) panel->setFixedSize(panel->sizeHint());
}

void Mdimain::updateClockPanels() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("MM-dd-yyyy"));
    if (panels_[2]->text() != date) panels_[2]->setText(date);
    panels_[3]->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

QLabel* Mdimain::statusPanel(int position) const {
    return position >= 1 && position <= 4 ? panels_[position - 1] : nullptr;
}

void Mdimain::applyStoredGeometry() {
    const auto opened = openSettingsStore();
    QSettings& store = *opened;
    store.beginGroup(QStringLiteral("Settings"));
    // A value that is not a number leaves that edge at its design value.
    auto read = [&store](const char* key, int designValue) {
        bool ok = false;
        const int value = store.value(QString::fromLatin1(key), designValue).toString().trimmed().toInt(&ok);
        return ok ? value : designValue;
    };
    const int left = read("MainLeft", 1000);
    const int top = read("MainTop", 1000);
    const int width = read("MainWidth", 6500);
    const int height = read("MainHeight", 6500);
    // The store can hold anything: a window far larger than the screen makes
    // the windowing system allocate for it (seconds, gigabytes), one far off
    // it cannot be found, one with its title bar off the screen cannot be
    // moved, one too small runs its status panels into one another. So the
    // window, frame and all, fits the available screen, at least at its
    // minimum size. The left and top place the frame: the title bar's edge
    // is exactly there, however thick the window system draws it.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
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
    const int w = std::clamp(twipsToPixels(width), qMin(minimumWidth(), room.width()), room.width());
    const int h = std::clamp(twipsToPixels(height), qMin(minimumHeight(), room.height()), room.height());
    const int x = std::clamp(twipsToPixels(left), area.left(),
                             qMax(area.left(), area.right() + 1 - w - frame.left() - frame.right()));
    const int y = std::clamp(twipsToPixels(top), area.top(),
                             qMax(area.top(), area.bottom() + 1 - h - frame.top() - frame.bottom()));
    move(x, y);
    resize(w, h);
}

void Mdimain::keepPanelsApart() {
    // Never so narrow that the status panels overlap, whatever they show
    // (up to the screen's width), nor so low that the workspace is gone.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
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
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shown == nullptr) return;
    const QRect area = shown->availableGeometry();
    const QRect frame = frameGeometry();
    const QPoint place(std::clamp(frame.left(), area.left(), qMax(area.left(), area.right() + 1 - frame.width())),
                       std::clamp(frame.top(), area.top(), qMax(area.top(), area.bottom() + 1 - frame.height())));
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

    panels_[1] = new QLabel(QString::fromLatin1(kNotConnectText), this);
    panels_[1]->setObjectName(QStringLiteral("MyKey"));
    panels_[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panels_[1]->setTextFormat(Qt::PlainText);
    statusBar()->insertWidget(1, panels_[1]);
    keepPanelsApart();

    post([](EngineParts& engine) { startSession(engine.station); });
}

void Mdimain::updateAlarmPanel() {
    alarmPanel_->setText(QString::fromStdString(alarmView_.countText));
    // Red while anything waits for acknowledgement, yellow while alarms are
    // active and acknowledged, green when all is quiet.
    const QColor colour = alarmView_.unacknowledged > 0 ? QColor(255, 0, 0)
                          : alarmView_.active > 0       ? QColor(255, 255, 0)
                                                        : QColor(0, 255, 0);
    QPalette palette = alarmPanel_->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, colour == QColor(255, 0, 0) ? Qt::white : Qt::black);
    alarmPanel_->setPalette(palette);
    alarmPanel_->setVisible(true);
    keepPanelsApart();
}

frmAlarms* Mdimain::alarmSummary() const { return alarms_.data(); }

void Mdimain::placeAlarmSummary() {
    // Along the bottom of the workspace, else above the menu bar, else below
    // the main window: never over a menu, on the screen. Its frame is taken
    // to be as thick as the main window's.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                          frame.bottom() - inner.bottom());
    const QSize size = alarms_->size().grownBy(border);
    const QRect menu(menuBar()->mapToGlobal(QPoint(0, 0)), menuBar()->size());
    const QRect workspace(mdiArea_->mapToGlobal(QPoint(0, 0)), mdiArea_->size());
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect area = shown != nullptr ? shown->availableGeometry() : frame;
    auto onScreen = [&area, &size](QPoint topLeft) {
        topLeft.setX(std::clamp(topLeft.x(), area.left(), qMax(area.left(), area.right() + 1 - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), qMax(area.top(), area.bottom() + 1 - size.height())));
        return QRect(topLeft, size);
    };
    const QRect candidates[] = {
        onScreen(QPoint(workspace.left(), workspace.bottom() + 1 - size.height())),
        onScreen(QPoint(workspace.left(), menu.top() - size.height())),
        onScreen(QPoint(workspace.left(), frame.bottom() + 1)),
    };
    QRect chosen = candidates[0];
    for (const QRect& candidate : candidates) {
        if (!candidate.intersects(menu)) {
            chosen = candidate;
            break;
        }
    }
    alarms_->move(chosen.topLeft());
}

void Mdimain::SubAlarmSummary() {
    if (alarms_ == nullptr) {
        alarms_ = new frmAlarms(alarmView_, this);
        connect(alarms_, &frmAlarms::acknowledged, this, [this](RowKind kind, int unit) {
            post([kind, unit](EngineParts& engine) { engine.supervisor.acknowledge(kind, unit); });
        });
        placeAlarmSummary();
    }
    alarms_->showNormal();
    alarms_->raise();
}

frmHistory* Mdimain::historyWindow() const { return history_.data(); }

void Mdimain::SubHistory() {
    if (history_ == nullptr) {
        history_ = new frmHistory(logFolder_, this);
        connect(history_, &frmHistory::openLine, this, &Mdimain::openHistoryLine);
        connect(history_, &frmHistory::printRequested, this, &Mdimain::printPlainText);
    }
    history_->showNormal();
    history_->raise();
    history_->activateWindow();
}

void Mdimain::openHistoryLine(const QString& path, int line) {
    const bool large = QFileInfo(path).size() > frmDocument::kLargeDocumentBytes;
    frmDocument* document = openDocument(path, [line](frmDocument& window) { window.scrollToLine(line); });
    if (document == nullptr && !large) {
        dialogs_.showMessage(QString::fromLatin1(kAppTitle), QStringLiteral("%1 cannot be opened.").arg(path));
        return;
    }
    showMain();
}

void Mdimain::SubAcknowledgeAll() {
    post([](EngineParts& engine) { engine.supervisor.acknowledgeAll(); });
}

void Mdimain::SubSilence() {
    post([](EngineParts& engine) { engine.supervisor.silence(); });
}

QString Mdimain::lastAnswerToolTip(int unit) const {
    const auto& when = lastAnswer_[static_cast<std::size_t>(unit)];
    if (!when) return QStringLiteral("No answer yet");
    return QStringLiteral("Last answer ") + alarmTimeText(*when);
}

void Mdimain::setConnectionPanel(const std::string& text) {
    ensureLoaded();
    panels_[1]->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    keepPanelsApart();
}

void Mdimain::setLogProblem(const std::string& text) {
    // The first panel carries the problem for as long as lines wait to be
    // written; the operator must not take a silent log for a quiet line.
    panels_[0]->setTextFormat(Qt::PlainText);
    panels_[0]->setText(text.empty() ? QStringLiteral("Status") : QString::fromStdString(text));
    panels_[0]->setStyleSheet(text.empty() ? QString() : QStringLiteral("color: #c00000;"));
    keepPanelsApart();
}

frmRemote* Mdimain::remoteKeyboard() const { return remote_.data(); }

frmSetTD* Mdimain::clockDialog() const { return clock_.data(); }

void Mdimain::showMain() {
    if (!isVisible()) {
        showMaximized();
    } else if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

StatusWindow* Mdimain::statusWindow(bool range64) const {
    return range64 ? status64_.data() : status32_.data();
}

StatusWindow* Mdimain::statusWindowOfRange() {
    const bool range64 = session_.range64;
    QPointer<StatusWindow>& slot = range64 ? status64_ : status32_;
    if (slot == nullptr) {
        // The button clicked is disabled on its own window, whichever range
        // is current by then.
        auto holder = std::make_shared<QPointer<StatusWindow>>();
        auto openUnit = [this, holder](int unit) { openUnitWindow(unit, holder->data()); };
        if (range64) {
            slot = new frmStatus(openUnit, this);
        } else {
            slot = new frmStatus32(openUnit, this);
        }
        // A unit whose window is open keeps its button disabled.
        for (int unit = 0; unit < kUnitCount; ++unit) {
            if (unitWindows_[static_cast<std::size_t>(unit)] == nullptr) continue;
            if (QPushButton* button = slot->button(unit)) button->setEnabled(false);
        }
        *holder = slot;
        slot->setToolTipSource([this](int unit) { return lastAnswerToolTip(unit); });
        // A new window starts red: each unit's next answer colours it again.
        if (link_ != nullptr) link_->forgetShownColours();
    }
    return slot;
}

void Mdimain::setUnitIndicator(int unit, IndicatorColour colour) {
    // A colour arriving while the window is closed builds it hidden, so that
    // "Vie&w Status" shows the colours set since.
    statusWindowOfRange()->setIndicator(unit, colour);
}

void Mdimain::showStatusWindow() {
    StatusWindow* window = statusWindowOfRange();
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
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

void Mdimain::openUnitWindow(int unit, StatusWindow* from) {
    if (unit < 0 || unit >= kUnitCount) return;
    StatusWindow* window = from != nullptr ? from : statusWindowOfRange();
    auto document = std::make_unique<frmDocument>(unit);
    unitWindows_[static_cast<std::size_t>(unit)] = document.get();
    document->setWindowTitle(QStringLiteral("Address ") + QString::fromStdString(twoDigitText(unit)));
    document->setCloseSteps([this](frmDocument& closing) { runCloseSteps(closing); });
    if (QPushButton* button = window->button(unit)) button->setEnabled(false);
    post([unit](EngineParts& engine) { unitWindowOpened(engine.station, unit); });
    addChild(std::move(document));
}

void Mdimain::runCloseSteps(frmDocument& window) {
    // Only a unit's live window gives its unit back; a document window whose
    // path happens to read "Address NN" belongs to no unit.
    if (!window.isUnitWindow()) return;
    const int unit = window.unit();
    if (QPushButton* button = statusWindowOfRange()->button(unit)) button->setEnabled(true);
    post([unit](EngineParts& engine) { unitWindowClosed(engine.station, unit); });
    showStatusWindow();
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

void Mdimain::SubSetTimeDate() {
    post([](EngineParts& engine) { openClockDialog(engine.station); });
}

void Mdimain::SubRemoteKeyboard() {
    post([](EngineParts& engine) { openRemoteKeyboard(engine.station); });
}

void Mdimain::SubSettingBaudrate() {
    post([](EngineParts& engine) {
        closePort(engine.station);
        engine.station.pollTimer.setEnabled(true);
    });
    start();
}

frmSetting* Mdimain::settingsDialog() const { return settings_.data(); }

void Mdimain::SubCascade() {
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    mdiArea_->cascadeSubWindows();
    // Qt steps the windows down in the order they were opened and leaves
    // their stacking as it was. The active window takes the last step, in
    // front; each of the others stands in front of the one it stepped down
    // from, so every title bar shows.
    QList<QMdiSubWindow*> steps;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList(mdiArea_->activationOrder()))
        if (sub->isVisible() && !sub->isMinimized()) steps.append(sub);
    if (active == nullptr || !steps.contains(active)) {
        for (QMdiSubWindow* sub : steps) sub->raise();
        return;
    }
    QList<QPoint> places;
    for (const QMdiSubWindow* sub : steps) places.append(sub->pos());
    steps.removeOne(active);
    steps.append(active);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps[i]->move(places[i]);
        steps[i]->raise();
    }
    mdiArea_->setActiveSubWindow(active);
}

void Mdimain::tileChildren(Qt::Orientation stacking) {
    // Horizontal: one above the other, each as wide as the area; vertical:
    // side by side, each as tall as the area.
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList();
    if (subs.isEmpty()) return;
    const QRect area = mdiArea_->viewport()->rect();
    const int count = static_cast<int>(subs.size());
    const bool rows = stacking == Qt::Horizontal;
    const int share = qMax(1, (rows ? area.height() : area.width()) / count);
    int offset = 0;
    for (QMdiSubWindow* sub : subs) {
        if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
        if (rows) {
            sub->setGeometry(0, offset, area.width(), share);
        } else {
            sub->setGeometry(offset, 0, share, area.height());
        }
        offset += share;
    }
}

void Mdimain::SubTileHorizontal() { tileChildren(Qt::Horizontal); }

void Mdimain::SubTileVertical() { tileChildren(Qt::Vertical); }

void Mdimain::SubAbout() {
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
        endProgram();
    } else {
        event->ignore();
        // The question took the front; the status window that a closed unit
        // window brought forward belongs there again.
        if (unitWindowClosed) showStatusWindow();
    }
}

}  // namespace corvanta
