// Every text fits its control: each window is built under the desktop fonts
// an installed station may have as its default (the set-up brings DejaVu and
// Liberation), and each control's text is measured against the room the
// control gives it.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeView>

#include "station_fixture.h"
#include "ui/document_actions.h"
#include "ui/frm_alarms.h"
#include "ui/frm_remote.h"
#include "ui/frm_set_td.h"
#include "ui/frm_status.h"
#include "ui/operator_dialogs.h"
#include "ui/picker.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// Room a push button's caption keeps on each side, inside the button's frame.
constexpr int kButtonMargin = 3;

// Removes the '&' mnemonic markers, so the width measured is that of the text as drawn.
QString plain(QString text) { return text.remove(QLatin1Char('&')); }

// Builds one failure line from the class name, object name, text and both widths, for example:
// QPushButton cmdOK "OK": needs 80, has 72.
QString describe(const QWidget* control, const QString& text, int needed, int room) {
    return QStringLiteral("%1 %2 \"%3\": needs %4, has %5")
        .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName(), text)
        .arg(needed)
        .arg(room);
}

// The rows of a drop-down list against the width its list opens at.
void measureList(QComboBox* combo, QStringList& cut) {
    // The popup must be open for the view to have the width it opens at. It is closed again before
    // any result is recorded.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const int room = view->viewport()->width();
    // With no rows, widest stays -1 and needed stays 0, so nothing is reported and itemText(-1) is
    // never asked for.
    int widest = -1, needed = 0;
    for (int row = 0; row < combo->count(); ++row) {
        const int width = view->sizeHintForIndex(view->model()->index(row, combo->modelColumn())).width();
        // The strict comparison keeps the first of several equally wide rows.
        if (width > needed) widest = row, needed = width;
    }
    combo->hidePopup();
    if (needed > room) cut << describe(combo, combo->itemText(widest) + QStringLiteral(" in its list"), needed, room);
}

// Caps the report at 12 lines: 15 entries give 12 lines plus "... and 3 more". The result is 8-bit
// because QVERIFY2 takes a char pointer.
QByteArray report(const QStringList& cut) {
    const qsizetype shown = qMin<qsizetype>(cut.size(), 12);
    QString text = cut.mid(0, shown).join(QLatin1Char('\n'));
    if (cut.size() > shown) text += QStringLiteral("\n... and %1 more").arg(cut.size() - shown);
    return text.toLocal8Bit();
}

// Each visible control of window whose text is cut.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // isVisibleTo judges visibility relative to the window, so controls are checked even
        // before the window itself is on screen, while controls hidden inside it are skipped.
        if (!control->isVisibleTo(window)) continue;
        const QFontMetrics fm = control->fontMetrics();
        // The casts are tried in order and only the first match is measured. A button's caption
        // room is its style's contents rectangle.
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            if (button->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(button);
            // Auto-default buttons may get extra frame room from the style, so the option carries
            // that feature to get the same contents rectangle the button is drawn with.
            if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
            const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            // Caption width plus kButtonMargin on both sides; for example, a 60-pixel caption
            // needs 66.
            const int needed = fm.horizontalAdvance(plain(button->text())) + 2 * kButtonMargin;
            if (needed > room) cut << describe(button, button->text(), needed, room);
        } else if (auto* option = qobject_cast<QRadioButton*>(control)) {
            // A radio button's size hint already includes its indicator and spacing, so it is
            // compared directly with the width it was given.
            if (option->sizeHint().width() > option->width())
                cut << describe(option, option->text(), option->sizeHint().width(), option->width());
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            // Wrapping labels break their text onto further lines instead of cutting it, so they
            // are skipped.
            if (label->text().isEmpty() || label->wordWrap()) continue;
            if (label->sizeHint().width() > label->width())
                cut << describe(label, label->text(), label->sizeHint().width(), label->width());
        } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
            // One line height is added to the title width as room beside the title on the frame.
            const int needed = fm.horizontalAdvance(plain(box->title())) + fm.height();
            if (needed > box->width()) cut << describe(box, box->title(), needed, box->width());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // The drop-down list is measured first, then the editable part if there is one.
            measureList(combo, cut);
            if (QLineEdit* edit = combo->lineEdit()) {
                // The edit area scrolls a text longer than its room, hiding
                // its start; it pads its text by 2 pixels on each side, and
                // the caret takes one more.
                const QMargins margins = edit->textMargins();
                // For example, a 100-pixel edit with no text margins has 96 pixels of room, and a
                // 95-pixel text needs 96.
                const int room = edit->width() - margins.left() - margins.right() - 2 * 2;
                const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 1;
                if (needed > room) cut << describe(combo, edit->text(), needed, room);
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(control)) {
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section)) continue;
                // A section's size hint is the width its header text needs, compared with the
                // width the section actually has.
                const int needed = header->sectionSizeHint(section);
                if (needed > header->sectionSize(section))
                    cut << describe(header, header->model()->headerData(section, header->orientation()).toString(),
                                    needed, header->sectionSize(section));
            }
        } else if (auto* list = qobject_cast<QListView*>(control)) {
            const QAbstractItemModel* model = list->model();
            // The null check sits in the loop condition, and only rows under rootIndex are
            // counted, which is the level the list shows.
            for (int row = 0; model != nullptr && row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, list->modelColumn(), list->rootIndex());
                const int needed = list->sizeHintForIndex(index).width();
                if (needed > list->viewport()->width())
                    cut << describe(list, index.data().toString(), needed, list->viewport()->width());
            }
        } else if (auto* tree = qobject_cast<QTreeView*>(control)) {
            const QAbstractItemModel* model = tree->model();
            // A column that is cut short by design shows each whole text in
            // its tooltip.
            auto wholeInToolTips = [model](int column) {
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, column);
                    if (index.data(Qt::ToolTipRole).toString() != index.data().toString()) return false;
                }
                return true;
            };
            for (int column = 0; column < tree->header()->count(); ++column) {
                if (tree->isColumnHidden(column) || wholeInToolTips(column)) continue;
                // The cast lets the call go through the base class's public declaration, and it
                // still dispatches to the tree view's own override.
                const int needed = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column);
                if (needed > tree->columnWidth(column))
                    cut << describe(tree, QStringLiteral("column %1").arg(column), needed, tree->columnWidth(column));
            }
        }
    }
    return cut;
}

}  // namespace

// Each test function runs once per global data row; init applies that row's font before each run.
class WindowTextsTest : public QObject {
    Q_OBJECT
private slots:
    // Desktop defaults a station may have: the fixed layouts must not depend on them.
    void initTestCase_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::newRow("DejaVu Sans 9") << QStringLiteral("DejaVu Sans") << 9.0;
        QTest::newRow("DejaVu Sans 11") << QStringLiteral("DejaVu Sans") << 11.0;
        QTest::newRow("Liberation Sans 10") << QStringLiteral("Liberation Sans") << 10.0;
    }

    // Sets the row's font for the whole application before each test, so every window is built
    // under it. cleanup restores the default font for the next row.
    void init() {
        QFETCH_GLOBAL(QString, family);
        QFETCH_GLOBAL(qreal, points);
        QFont font(family);
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    void cleanup() { QApplication::setFont(QFont()); }

    void statusWindows() {
        // A new fixture per range, so each status window is built under the current font.
        for (bool range64 : {false, true}) {
            StationFixture f;
            f.startAndConfirm(range64);
            f.main.showStatusWindow();
            StatusWindow* window = f.main.statusWindowOfRange();
            const QStringList cut = cutTexts(window);
            QVERIFY2(cut.isEmpty(), report(cut).constData());
        }
    }

    void remoteKeyboard() {
        for (bool range64 : {false, true}) {
            StationFixture f;
            f.startAndConfirm(range64);
            f.main.findChild<QAction*>("SubRemoteKeyboard")->trigger();
            frmRemote* window = f.main.remoteKeyboard();
            QVERIFY(window != nullptr);
            // Only the picker of the active range is filled; showing a selection gives it text to
            // measure.
            Picker* picker = range64 ? window->picker64() : window->picker32();
            picker->showSelection(5);
            const QStringList cut = cutTexts(window);
            QVERIFY2(cut.isEmpty(), report(cut).constData());
        }
    }

    void clockAndSettingsDialogs() {
        StationFixture f;
        f.startAndConfirm();
        f.main.findChild<QAction*>("SubSetTimeDate")->trigger();
        QVERIFY(f.main.clockDialog() != nullptr);
        QStringList cut = cutTexts(f.main.clockDialog());
        // The settings dialog exists from the confirmation at start-up, so it is measured without
        // being opened here.
        cut += cutTexts(f.main.settingsDialog());
        QVERIFY2(cut.isEmpty(), report(cut).constData());
    }

    void mainWindowAlarmSummaryAndAbout() {
        StationFixture f;
        f.startAndConfirm();
        // An alarm with a long text gives the summary a row wide enough to test.
        f.receiveReply("03", "\x1b[1aGas detected in the boiler room\r\n");
        f.main.subAlarmSummary();
        f.main.subAbout();
        QTRY_VERIFY(f.main.alarmPanel()->isVisible());
        // Fills the summary's table before it is measured.
        f.main.alarmSummary()->refresh();
        QStringList cut = cutTexts(&f.main);
        cut += cutTexts(f.main.alarmSummary());
        cut += cutTexts(f.main.findChild<QWidget*>(QStringLiteral("frmLogo")));
        QVERIFY2(cut.isEmpty(), report(cut).constData());
    }

    void openDialogOnADayOfLogs() {
        StationFixture f;
        f.startAndConfirm();
        const QString day = f.main.documentActions().openDialogInitialName();
        QVERIFY(QDir().mkpath(day));
        for (const char* name : {"Address05.txt", "Address63.txt", "notes.raw"}) {
            QFile file(day + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file gets the same line, so the dialog's columns have content to measure.
            file.write("08-22-2007 09:34:13 Smoke zone 5\r\n");
        }
        const auto dialog = makeOpenDialog(&f.main, day, DocumentActions::openDialogFilters());
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        // The spy is created before the dialog is shown, so the first directoryLoaded signal is
        // not missed.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The folder is read in the background; the columns follow.
        QTRY_VERIFY(!loaded.isEmpty());
        QStringList cut;
        (void)QTest::qWaitFor([&] { return (cut = cutTexts(dialog.get())).isEmpty(); }, 1000);
        QVERIFY2(cut.isEmpty(), report(cut).constData());
    }

    // The station writes each log's times beside it (AddressNN.times): the
    // first filter shows every file, "Text Files" the logs alone.
    void theTextFilterShowsTheLogsAndNotTheirTimes() {
        StationFixture f;
        f.startAndConfirm();
        const QString day = f.main.documentActions().openDialogInitialName();
        QVERIFY(QDir().mkpath(day));
        for (const char* name : {"Address05.txt", "Address05.times", "Address63.txt", "Address63.times"}) {
            QFile file(day + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto dialog = makeOpenDialog(&f.main, day, DocumentActions::openDialogFilters());
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(model != nullptr && list != nullptr);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->show();
        QTRY_VERIFY(!loaded.isEmpty());
        // A file that the filter excludes may stay listed but disabled, so a row must be neither
        // hidden nor disabled to count as shown.
        auto shown = [&] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r) {
                const QModelIndex index = list->model()->index(r, 0, root);
                if (!list->isRowHidden(r) && (list->model()->flags(index) & Qt::ItemIsEnabled))
                    names << index.data().toString();
            }
            names.sort();
            return names;
        };
        // The dialog opens on the catch-all filter, which lists all four files.
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("All Files(*.*)"));
        // The listing fills in asynchronously, so both counts are retried.
        QTRY_COMPARE(shown().size(), 4);
        dialog->selectNameFilter(QStringLiteral("Text Files(*.txt)"));
        QTRY_COMPARE(shown(), QStringList({"Address05.txt", "Address63.txt"}));
    }
};

// Creates the application and runs every slot once per row of initTestCase_data.
QTEST_MAIN(WindowTextsTest)

#include "tst_window_texts.moc"
