#include "ui/unit_windows.h"

#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <future>
#include <memory>

#include "history/day_lines.h"
#include "protocol/frames.h"
#include "ui/background_job.h"
#include "ui/frm_document.h"
#include "ui/frm_status.h"

namespace corvanta {

void UnitWindows::openUnitWindow(int unit, StatusWindow* from) {
    if (unit < 0 || unit >= kUnitCount) return;
    StatusWindow* window = from != nullptr ? from : statusWindows_.statusWindowOfRange();
    auto document = std::make_unique<frmDocument>(unit);
    windows_[static_cast<std::size_t>(unit)] = document.get();
    QString title = QStringLiteral("Address ") + QString::fromStdString(twoDigitText(unit));
    const std::string& name = views_.alarmView().names[static_cast<std::size_t>(unit)];
    if (!name.empty()) title += QStringLiteral(" - ") + QString::fromStdString(name);
    document->setWindowTitle(title);
    document->setCloseSteps([this](frmDocument& closing) { runCloseSteps(closing); });
    if (QPushButton* button = window->button(unit)) button->setEnabled(false);

    // Where the file ends when the engine starts sending the unit's lines to
    // the window: what lies before is read from the file, what comes after
    // arrives on its own.
    auto cut = std::make_shared<std::promise<LogCut>>();
    std::shared_future<LogCut> ready = cut->get_future().share();
    commands_.post(command::UnitWindowOpened{unit, cut});
    auto earlier = std::make_shared<DayLines>();
    QPointer<frmDocument> opened = document.get();
    document->awaitEarlierLines();
    auto* job = new BackgroundJob(
        document.get(), QStringLiteral("Reading the unit's lines of today..."),
        [ready, earlier](JobProgress& progress) {
            // The engine answers between two of its events; one that has
            // stopped never does, and the window then starts empty.
            for (int waited = 0; ready.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++waited)
                if (progress.cancelled() || waited >= 100) return;
            try {
                const LogCut at = ready.get();
                *earlier = readTimedLines(at.file, at.size, frmDocument::kMaxUnitWindowLines, kEarlierLineBytes,
                                          progress.cancelFlag());
            } catch (const std::future_error&) {
            }
        },
        {});
    // Also when the read was cancelled: the lines that waited go in then.
    QObject::connect(job, &BackgroundJob::ended, document.get(), [opened, earlier](bool completed) {
        if (opened) opened->showEarlierLines(completed ? std::move(earlier->lines) : std::deque<TimedLine>());
    });
    workspace_.addChild(std::move(document));
}

bool UnitWindows::isOpen(int unit) const { return windows_[static_cast<std::size_t>(unit)] != nullptr; }

void UnitWindows::applyLines(StationChanges& changes) {
    for (int unit = 0; unit < kUnitCount; ++unit) {
        auto& lines = changes.lines[static_cast<std::size_t>(unit)];
        frmDocument* window = windows_[static_cast<std::size_t>(unit)].data();
        if (lines.empty() || window == nullptr) continue;
        for (const std::string& line : lines) window->appendLine(line);
    }
}

void UnitWindows::runCloseSteps(frmDocument& window) {
    // Only a unit's live window gives its unit back; a document window whose
    // path happens to read "Address NN" belongs to no unit.
    if (!window.isUnitWindow()) return;
    const int unit = window.unit();
    if (QPushButton* button = statusWindows_.statusWindowOfRange()->button(unit)) button->setEnabled(true);
    commands_.post(command::UnitWindowClosed{unit});
    statusWindows_.showStatusWindow();
}

}  // namespace corvanta
