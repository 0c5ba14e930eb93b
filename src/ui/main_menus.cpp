/*
 * Fills the menu bar with the File, Edit, Control, Windows, Alarms and Help menus and wires each
 * item to a parameterless member of DocumentActions or MainMenuCommands. Each menu and item gets
 * an object name, so it can be found by name independent of its caption. Items are connected as
 * they are created, and nothing is kept, so the bar must outlive neither receiver.
 */
#include "ui/main_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <type_traits>

#include "ui/document_actions.h"

namespace corvanta {

void buildMainMenus(QMenuBar& bar, MainMenuCommands& frame, DocumentActions& documentActions) {
    // A template lambda, so one helper serves both receiver types; it returns the action for
    // further setup.
    auto add = []<typename Receiver>(QMenu* menu, const char* name, const QString& caption,
                                         Receiver* receiver, void (Receiver::*slot)(),
                                         const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        // Items with no shortcut, the default, are left unbound instead of getting an empty
        // sequence.
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        if constexpr (std::is_base_of_v<QObject, Receiver>) {
            // A QObject receiver is the context of the connection, so the item stops calling it
            // once the receiver is destroyed.
            QObject::connect(action, &QAction::triggered, receiver, slot);
        } else {
            // The frame's items live as long as its menu bar, and their actions with it.
            QObject::connect(action, &QAction::triggered, action, [receiver, slot] { (receiver->*slot)(); });
        }
        return action;
    };
    auto menu = [&bar](const QString& caption, const char* name) {
        QMenu* made = bar.addMenu(caption);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    // add takes a receiver pointer so its template parameter is deduced from the pointer type.
    DocumentActions* documents = &documentActions;
    MainMenuCommands* main = &frame;
    QMenu* file = menu(QStringLiteral("&File"), "mnuFile");
    add(file, "subOpen", QStringLiteral("&Open..."), documents, &DocumentActions::subOpen);
    // Object names keep their own capitalisation, which can differ from the slot's, e.g.
    // "SubPrint" for SubPrint but "SubSettingBaudrate" for subSettingBaudrate.
    add(file, "SubPrint", QStringLiteral("&Print..."), documents, &DocumentActions::SubPrint);
    file->addSeparator();
    add(file, "SubExit", QStringLiteral("E&xit"), main, &MainMenuCommands::subExit);

    QMenu* edit = menu(QStringLiteral("&Edit"), "mnuEdit");
    add(edit, "subCut", QStringLiteral("Cu&t"), documents, &DocumentActions::subCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    add(edit, "subCopy", QStringLiteral("&Copy"), documents, &DocumentActions::subCopy,
        QKeySequence(Qt::CTRL | Qt::Key_C));
    // Ctrl+P pastes here; Ctrl+V is deliberately left unbound.
    add(edit, "SubPaste", QStringLiteral("&Paste"), documents, &DocumentActions::SubPaste,
        QKeySequence(Qt::CTRL | Qt::Key_P));

    // Control and Windows items all run on the frame; Control's items post commands or open
    // dialogs through it.
    QMenu* control = menu(QStringLiteral("Con&trol"), "mnuControl");
    add(control, "SubViewStatus", QStringLiteral("Vie&w Status"), main, &MainMenuCommands::SubViewStatus);
    add(control, "SubSettingBaudrate", QStringLiteral("&Setting Baudrate"),
        main, &MainMenuCommands::subSettingBaudrate);
    add(control, "SubSetTimeDate", QStringLiteral("Set Time / Date"), main, &MainMenuCommands::subSetTimeDate);
    add(control, "SubRemoteKeyboard", QStringLiteral("&Remote Keyborad"), main, &MainMenuCommands::subRemoteKeyboard);

    QMenu* windows = menu(QStringLiteral("&Windows"), "mnuWindows");
    add(windows, "SubCascade", QStringLiteral("&Cascade"), main, &MainMenuCommands::SubCascade);
    add(windows, "SubTileHorizontal", QStringLiteral("Tile &Horizontal"),
        main, &MainMenuCommands::SubTileHorizontal);
    add(windows, "SubTileVertical", QStringLiteral("Tile &Vertical"), main, &MainMenuCommands::SubTileVertical);

    // Alarm handling beside the units' indicators; after the original menus.
    QMenu* alarms = menu(QStringLiteral("&Alarms"), "mnuAlarms");
    add(alarms, "SubAlarmSummary", QStringLiteral("Alarm &Summary"), main, &MainMenuCommands::subAlarmSummary);
    add(alarms, "SubAcknowledgeAll", QStringLiteral("&Acknowledge All"), main, &MainMenuCommands::subAcknowledgeAll);
    add(alarms, "SubSilence", QStringLiteral("S&ilence"), main, &MainMenuCommands::subSilence);
    add(alarms, "SubHistory", QStringLiteral("&History..."), main, &MainMenuCommands::subHistory);

    QMenu* help = menu(QStringLiteral("&Help"), "mnuHelp");
    add(help, "SubAbout", QStringLiteral("&About "), main, &MainMenuCommands::subAbout);
}

}  // namespace corvanta
