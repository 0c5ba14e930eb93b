#include "ui/main_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/document_actions.h"
#include "ui/mdimain.h"

namespace corvanta {

void buildMainMenus(Mdimain& main) {
    auto add = []<typename Receiver>(QMenu* menu, const char* name, const QString& caption,
                                         Receiver* receiver, void (Receiver::*slot)(),
                                         const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        QObject::connect(action, &QAction::triggered, receiver, slot);
        return action;
    };
    QMenuBar* bar = main.menuBar();
    auto menu = [bar](const QString& caption, const char* name) {
        QMenu* made = bar->addMenu(caption);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    DocumentActions* documents = &main.documentActions();
    QMenu* file = menu(QStringLiteral("&File"), "mnuFile");
    add(file, "subOpen", QStringLiteral("&Open..."), documents, &DocumentActions::subOpen);
    add(file, "SubPrint", QStringLiteral("&Print..."), documents, &DocumentActions::SubPrint);
    file->addSeparator();
    add(file, "SubExit", QStringLiteral("E&xit"), &main, &Mdimain::subExit);

    QMenu* edit = menu(QStringLiteral("&Edit"), "mnuEdit");
    add(edit, "subCut", QStringLiteral("Cu&t"), documents, &DocumentActions::subCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    add(edit, "subCopy", QStringLiteral("&Copy"), documents, &DocumentActions::subCopy,
        QKeySequence(Qt::CTRL | Qt::Key_C));
    // Ctrl+P pastes here; Ctrl+V is deliberately left unbound.
    add(edit, "SubPaste", QStringLiteral("&Paste"), documents, &DocumentActions::SubPaste,
        QKeySequence(Qt::CTRL | Qt::Key_P));

    QMenu* control = menu(QStringLiteral("Con&trol"), "mnuControl");
    add(control, "SubViewStatus", QStringLiteral("Vie&w Status"), &main, &Mdimain::SubViewStatus);
    add(control, "SubSettingBaudrate", QStringLiteral("&Setting Baudrate"),
        &main, &Mdimain::subSettingBaudrate);
    add(control, "SubSetTimeDate", QStringLiteral("Set Time / Date"), &main, &Mdimain::subSetTimeDate);
    add(control, "SubRemoteKeyboard", QStringLiteral("&Remote Keyborad"), &main, &Mdimain::subRemoteKeyboard);

    QMenu* windows = menu(QStringLiteral("&Windows"), "mnuWindows");
    add(windows, "SubCascade", QStringLiteral("&Cascade"), &main, &Mdimain::SubCascade);
    add(windows, "SubTileHorizontal", QStringLiteral("Tile &Horizontal"),
        &main, &Mdimain::SubTileHorizontal);
    add(windows, "SubTileVertical", QStringLiteral("Tile &Vertical"), &main, &Mdimain::SubTileVertical);

    // Alarm handling beside the units' indicators; after the original menus.
    QMenu* alarms = menu(QStringLiteral("&Alarms"), "mnuAlarms");
    add(alarms, "SubAlarmSummary", QStringLiteral("Alarm &Summary"), &main, &Mdimain::subAlarmSummary);
    add(alarms, "SubAcknowledgeAll", QStringLiteral("&Acknowledge All"), &main, &Mdimain::subAcknowledgeAll);
    add(alarms, "SubSilence", QStringLiteral("S&ilence"), &main, &Mdimain::subSilence);
    add(alarms, "SubHistory", QStringLiteral("&History..."), &main, &Mdimain::subHistory);

    QMenu* help = menu(QStringLiteral("&Help"), "mnuHelp");
    add(help, "SubAbout", QStringLiteral("&About "), &main, &Mdimain::subAbout);
}

}  // namespace corvanta
