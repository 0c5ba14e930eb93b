#include "ui/window_set.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "protocol/frames.h"
#include "supervision/supervisor.h"
#include "ui/document_actions.h"
#include "ui/frm_alarms.h"
#include "ui/frm_document.h"
#include "ui/frm_history.h"
#include "ui/frm_remote.h"
#include "ui/frm_set_td.h"
#include "ui/frm_setting.h"
#include "ui/frm_status.h"
#include "ui/operator_dialogs.h"
#include "ui/unit_windows.h"
#include "ui/twips.h"
#include "ui/window_helpers.h"
#include "ui/window_places.h"

namespace corvanta {

namespace {

const QString kAlarmSummaryPlace = QStringLiteral("AlarmSummary");

}  // namespace

WindowSet::WindowSet(QMainWindow& frame, Workspace& workspace, StationCommands& commands,
                     const StationViews& views, SessionControl& control, OperatorDialogs& dialogs,
                     UnitWindows& unitWindows, DocumentActions& documents)
    : QObject(&frame),
      frame_(frame),
      workspace_(workspace),
      commands_(commands),
      views_(views),
      control_(control),
      dialogs_(dialogs),
      unitWindows_(unitWindows),
      documents_(documents) {}

frmSetting* WindowSet::settings() const { return settings_.data(); }

frmRemote* WindowSet::remote() const { return remote_.data(); }

frmSetTD* WindowSet::clock() const { return clock_.data(); }

StatusWindow* WindowSet::statusWindow(bool range64) const { return range64 ? status64_.data() : status32_.data(); }

frmAlarms* WindowSet::alarmSummary() const { return alarms_.data(); }

frmHistory* WindowSet::history() const { return history_.data(); }

void WindowSet::closeEngineWindows() {
    delete remote_.data();
    delete clock_.data();
    delete alarms_.data();
}

void WindowSet::showSettings() {
    if (settings_ == nullptr) settings_ = new frmSetting(frame_, commands_, views_, control_);
    bringForward(*settings_);
}

void WindowSet::hideSettings() {
    if (settings_ != nullptr) settings_->hide();
}

void WindowSet::hideRemoteIfAsked(const StationChanges& changes) {
    if (changes.remoteShown == false && remote_ != nullptr) remote_->hide();
}

void WindowSet::applyRemote(const StationChanges& changes) {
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
        if (remote_ == nullptr) remote_ = new frmRemote(remoteScreen_, commands_, dialogs_);
        remote_->refresh(remoteModel_);
        remote_->grid()->cellChanged(0, 0);
        bringForward(*remote_);
    } else if (changes.remote && remote_ != nullptr) {
        remote_->refresh(remoteModel_);
    }
}

void WindowSet::applyClock(const StationChanges& changes) {
    if (changes.clock) clockModel_ = *changes.clock;
    if (changes.showClock && clock_ == nullptr) clock_ = new frmSetTD(commands_);
    if ((changes.clock || changes.showClock) && clock_ != nullptr) clock_->refresh(clockModel_);
    if (changes.showClock) bringForward(*clock_);
}

StatusWindow* WindowSet::statusWindowOfRange() {
    const bool range64 = views_.session().range64;
    QPointer<StatusWindow>& slot = range64 ? status64_ : status32_;
    if (slot == nullptr) {
        // The button clicked is disabled on its own window, whichever range
        // is current by then.
        auto holder = std::make_shared<QPointer<StatusWindow>>();
        auto openUnit = [this, holder](int unit) { unitWindows_.openUnitWindow(unit, holder->data()); };
        if (range64) {
            slot = new frmStatus(openUnit, &frame_);
        } else {
            slot = new frmStatus32(openUnit, &frame_);
        }
        // A unit whose window is open keeps its button disabled.
        for (int unit = 0; unit < kUnitCount; ++unit) {
            if (!unitWindows_.isOpen(unit)) continue;
            if (QPushButton* button = slot->button(unit)) button->setEnabled(false);
        }
        *holder = slot;
        slot->setToolTipSource([this](int unit) { return conditionToolTip(unit); });
        // A new window starts red: each unit's next answer colours it again.
        commands_.forgetShownColours();
    }
    return slot;
}

void WindowSet::forgetUnit(int unit) {
    const QString address = QString::fromStdString(twoDigitText(unit));
    if (!dialogs_.askYesNo(QString::fromLatin1(kAppTitle),
                           QStringLiteral("Forget unit ") + address +
                               QStringLiteral("? Its rows go, and its silence is no longer a fault."),
                           true))
        return;
    commands_.post(command::ForgetUnit{unit, {}});
}

void WindowSet::showStatusWindow() {
    StatusWindow* window = statusWindowOfRange();
    if (window->isMinimized()) window->showNormal();
    bringForward(*window);
}

void WindowSet::followRangeChange() {
    const bool range64 = views_.session().range64;
    QPointer<StatusWindow>& former = range64 ? status32_ : status64_;
    if (former == nullptr || !former->isVisible()) return;
    delete former.data();
    showStatusWindow();
}

void WindowSet::setUnitIndicator(int unit, IndicatorColour colour) {
    // A colour arriving while the window is closed builds it hidden, so that
    // "Vie&w Status" shows the colours set since.
    statusWindowOfRange()->setIndicator(unit, colour);
}

void WindowSet::noteAnswers(const StationChanges& changes) {
    for (int unit = 0; unit < kUnitCount; ++unit) {
        if (changes.answered.test(static_cast<std::size_t>(unit)))
            lastAnswer_[static_cast<std::size_t>(unit)] = changes.lastAnswer[static_cast<std::size_t>(unit)];
    }
}

QString WindowSet::conditionToolTip(int unit) const {
    // Why the indicator shows what it shows: an alarm or a silence that
    // stands says so before the last answer does.
    QStringList lines;
    const AlarmView& view = views_.alarmView();
    const std::string& name = view.names[static_cast<std::size_t>(unit)];
    if (!name.empty()) lines << QString::fromStdString(twoDigitText(unit) + " " + name);
    for (const SummaryRow& row : view.rows) {
        if (row.unit != unit || row.state == RowState::ReturnedUnacknowledged) continue;
        if (row.kind == RowKind::Alarm) lines << QStringLiteral("In alarm since ") + alarmTimeText(row.time);
        if (row.kind == RowKind::NoAnswer) lines << QStringLiteral("No answer since ") + alarmTimeText(row.time);
    }
    const UnheardOnLine& unheard = view.unheard[static_cast<std::size_t>(unit)];
    if (unheard.unheard)
        lines << QStringLiteral("No answer since ") + alarmTimeText(unheard.since) + QStringLiteral(": line lost");
    const auto& when = lastAnswer_[static_cast<std::size_t>(unit)];
    lines << (when ? QStringLiteral("Last answer ") + alarmTimeText(*when) : QStringLiteral("No answer yet"));
    return lines.join(QLatin1Char('\n'));
}

void WindowSet::alarmsChanged() {
    if (alarms_ != nullptr) alarms_->scheduleRefresh();
}

void WindowSet::showAlarmSummary() {
    if (alarms_ == nullptr) {
        alarms_ = new frmAlarms(views_.alarmView(), &frame_);
        connect(alarms_, &frmAlarms::acknowledged, this, [this](RowKind kind, int unit) {
            commands_.post(command::Acknowledge{kind, unit, {}});
        });
        connect(alarms_, &frmAlarms::forgetUnit, this, [this](int unit) { forgetUnit(unit); });
        // Where the operator left it last; restoreGeometry() brings a place
        // on a screen that is gone back onto one that is there.
        const auto kept = loadWindowPlace(kAlarmSummaryPlace);
        if (!kept || !alarms_->restoreGeometry(*kept)) placeAlarmSummary();
        alarms_->setPlaceKeeper([](const QByteArray& geometry) { saveWindowPlace(kAlarmSummaryPlace, geometry); });
    }
    alarms_->showNormal();
    alarms_->raise();
}

void WindowSet::placeAlarmSummary() {
    // Along the bottom of the workspace, else above the menu bar, else below
    // the main window: never over a menu, on the screen. Its frame is taken
    // to be as thick as the main window's.
    const QRect frame = frame_.frameGeometry();
    const QRect inner = frame_.geometry();
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                          frame.bottom() - inner.bottom());
    const QScreen* shown = screenOf(frame_);
    const QRect available = shown != nullptr ? shown->availableGeometry() : frame;
    // As wide as its columns want, as far as the screen goes.
    alarms_->resize(std::min(alarms_->width(), available.width() - border.left() - border.right()), alarms_->height());
    const QSize size = alarms_->size().grownBy(border);
    const QMenuBar* menuBar = frame_.menuBar();
    const QRect menu(menuBar->mapToGlobal(QPoint(0, 0)), menuBar->size());
    const QMdiArea* area = workspace_.mdiArea();
    const QRect workspace(area->mapToGlobal(QPoint(0, 0)), area->size());
    auto onScreen = [&available, &size](QPoint topLeft) { return QRect(placeWithin(topLeft, size, available), size); };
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
    // Nor over the status window, where it is or where it opens (in the
    // middle of the screen): on a low screen the summary takes the room
    // below it, shorter, while that still shows a few rows.
    const QRect status = statusWindowFrame(available, border);
    if (chosen.intersects(status)) {
        // Above the main window's status bar when that is lower still.
        const int floor = workspace.bottom() > status.bottom() ? workspace.bottom() : available.bottom();
        const int below = floor - status.bottom();
        const int fewRows = alarms_->fontMetrics().height() * 5 + border.top() + border.bottom();
        const QSize shorter(size.width(), std::min(size.height(), below));
        const QRect under(placeWithin(QPoint(workspace.left(), floor + 1 - shorter.height()), shorter, available),
                          shorter);
        if (below >= fewRows && !under.intersects(menu) && !under.intersects(status)) {
            alarms_->resize(shorter.shrunkBy(border));
            chosen = under;
        }
    }
    alarms_->move(chosen.topLeft());
}

QRect WindowSet::statusWindowFrame(const QRect& available, const QMargins& border) const {
    const bool range64 = views_.session().range64;
    if (const StatusWindow* open = statusWindow(range64); open != nullptr && open->isVisible())
        return open->frameGeometry();
    const StatusLayout& layout = range64 ? frmStatus::kLayout : frmStatus32::kLayout;
    // centreOnScreen() centres the window before it has a frame; the frame
    // then grows around it, as thick as the window system makes it, which a
    // maximised main window does not tell: taken as at least a title bar's.
    QRect inner(QPoint(0, 0), twipsSize(layout.innerWidth, layout.innerHeight));
    inner.moveCenter(available.center());
    return inner.marginsAdded(QMargins(std::max(border.left(), 8), std::max(border.top(), 32),
                                       std::max(border.right(), 8), std::max(border.bottom(), 8)));
}

void WindowSet::showHistory() {
    if (history_ == nullptr) {
        history_ = new frmHistory(views_.logFolder(), &frame_);
        history_->setUnitNames(views_.alarmView().names);
        connect(history_, &frmHistory::openLine, this, &WindowSet::openHistoryLine);
        connect(history_, &frmHistory::printRequested, &documents_, &DocumentActions::printPlainText);
    }
    history_->showNormal();
    bringForward(*history_);
}

// The line's file opens in the main window, and History stays in front:
// the operator goes on through the rows found, the file beside them.
void WindowSet::openHistoryLine(const QString& path, int line) {
    const bool large = QFileInfo(path).size() > frmDocument::kLargeDocumentBytes;
    QPointer<frmHistory> history = history_;
    frmDocument* document = documents_.open(path, [line, history](frmDocument& window) {
        window.scrollToLine(line);
        if (history) bringForward(*history);
    });
    if (document == nullptr && !large) {
        dialogs_.showMessage(QString::fromLatin1(kAppTitle), QStringLiteral("%1 cannot be opened.").arg(path));
        return;
    }
    workspace_.showMain();
    if (history_ != nullptr) bringForward(*history_);
}

}  // namespace corvanta
