#include "ui/unit_windows.h"

#include <QPushButton>
#include <memory>

#include "protocol/frames.h"
#include "station/session_commands.h"
#include "ui/frm_document.h"
#include "ui/frm_status.h"
#include "ui/mdimain.h"
#include "ui/window_set.h"

namespace corvanta {

void UnitWindows::openUnitWindow(int unit, StatusWindow* from) {
    if (unit < 0 || unit >= kUnitCount) return;
    StatusWindow* window = from != nullptr ? from : main_.windows().statusWindowOfRange();
    auto document = std::make_unique<frmDocument>(unit);
    windows_[static_cast<std::size_t>(unit)] = document.get();
    QString title = QStringLiteral("Address ") + QString::fromStdString(twoDigitText(unit));
    const std::string& name = main_.alarmView().names[static_cast<std::size_t>(unit)];
    if (!name.empty()) title += QStringLiteral(" - ") + QString::fromStdString(name);
    document->setWindowTitle(title);
    document->setCloseSteps([this](frmDocument& closing) { runCloseSteps(closing); });
    if (QPushButton* button = window->button(unit)) button->setEnabled(false);
    main_.post([unit](EngineParts& engine) { unitWindowOpened(engine.station, unit); });
    main_.addChild(std::move(document));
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
    if (QPushButton* button = main_.windows().statusWindowOfRange()->button(unit)) button->setEnabled(true);
    main_.post([unit](EngineParts& engine) { unitWindowClosed(engine.station, unit); });
    main_.windows().showStatusWindow();
}

}  // namespace corvanta
