// File, Edit and Windows actions of the main window on its text windows.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include "station_fixture.h"
#include "ui/document_actions.h"
#include "ui/frm_document.h"
#include "ui/frm_status.h"
#include "ui/large_text_view.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// Creates any missing parent folders, then writes the bytes. Returns the path, or an empty string
// if the file cannot be opened for writing.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes);
    return path;
}

// Runs the external pdfinfo tool and reads its "Pages:" line. Returns -1 if the tool does not
// finish within 20 seconds or prints no such line.
int pdfPages(const QString& path) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(20000)) return -1;
    const QString out = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Runs pdftotext with "-" as the output, so the PDF's text comes back on standard output rather
// than in a file.
QString pdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    pdftotext.waitForFinished(20000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// A window with text "line one / line two / line three", active.
frmDocument* openThreeLines(StationFixture& f) {
    // The file is written with CR LF endings under the fixture's log root.
    const QString path = writeFile(f.logRoot.path() + "/three.txt",
                                   "line one\r\nline two\r\nline three\r\n");
    // The fake open dialog answers with this path when the subOpen action asks for a file.
    f.dialogs.openAnswer = path;
    f.main.findChild<QAction*>("subOpen")->trigger();
    return f.main.activeDocument();
}

// The cursor is anchored at from and moved to to, keeping the anchor, so the selected text runs
// from one position to the other.
void select(frmDocument* doc, int from, int to) {
    QTextCursor cursor = doc->textBox()->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    doc->textBox()->setTextCursor(cursor);
}

// A file too large for a text box: lines "line NNNNN of a large file",
// padded with x to width, ended by CR LF and LF in turn.
struct LargeFile {
    // The file's path as writeFile returned it.
    QString path;
    // The text as the window is expected to hold it, with every line ended by CR LF whatever the
    // file used.
    QByteArray text;  // as the window holds it
};

LargeFile writeLargeFile(StationFixture& f, int lines, int width = 0) {
    QByteArray bytes;
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        // Five digits hold line numbers up to 99999, so the 60000-line files below still sort and
        // match as fixed-width text.
        QByteArray line = "line " + QByteArray::number(i).rightJustified(5, '0') + " of a large file";
        if (width > line.size()) line += QByteArray(width - line.size(), 'x');
        // Odd lines end in LF alone and even lines in CR LF, so opening the file has to bring both
        // to CR LF.
        bytes += line + (i % 2 != 0 ? "\n" : "\r\n");
        text += line + "\r\n";
    }
    // The file always goes to large.txt under the log root, so each test writes at most one large
    // file.
    return {writeFile(f.logRoot.path() + "/large.txt", bytes), text};
}

// The window of a large file, once it has been read.
frmDocument* openLarge(StationFixture& f, const LargeFile& file) {
    // A non-null result means the file opened at once as an ordinary text box. This helper is
    // meant for files read in the background, so that counts as failure.
    if (f.main.documentActions().open(file.path) != nullptr) return nullptr;
    // The test waits up to 20 seconds for the background read to produce the one window.
    if (!QTest::qWaitFor([&] { return f.main.documents().size() == 1; }, 20000)) return nullptr;
    return f.main.activeDocument();
}

// Reads one line's bytes from the view's text store and maps each byte to one character.
QString lineOf(const LargeTextView* view, std::size_t line) {
    const std::string_view bytes = view->text().line(line);
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Cancel, as the operator clicks it, on the progress dialog of the work under way.
void clickCancel(StationFixture& f) {
    // The progress dialog is found by the object name "progress", and its first push button is
    // clicked as Cancel.
    auto* progress = f.main.findChild<QProgressDialog*>("progress");
    QVERIFY(progress != nullptr);
    progress->findChild<QPushButton*>()->click();
}

// Waits up to 30 seconds for every progress dialog to close, so the checks that follow see the
// work finished or cancelled.
bool noWorkUnderWay(StationFixture& f) {
    return QTest::qWaitFor([&] { return f.main.findChildren<QProgressDialog*>("progress").isEmpty(); }, 30000);
}

}  // namespace

// Every slot builds its own StationFixture with its own log root, so files written by one test
// cannot be opened by another.
class DocumentsTest : public QObject {
    Q_OBJECT
private slots:
    // Opening through the File menu checks the dialog's starting folder and filters, as well as
    // the window the file produces.
    void openAThreeLineFile() {
        StationFixture f;
        f.startAndConfirm();
        frmDocument* doc = openThreeLines(f);
        QVERIFY(doc != nullptr);
        // The open dialog starts in a dated folder under Logfiles in the log root.
        QCOMPARE(f.dialogs.openInitialName, f.logRoot.path() + "/Logfiles/08-22-2007");
        QCOMPARE(f.dialogs.openFilters,
                 QStringList({"All Files(*.*)", "Text Files(*.txt)", "Raw Files(*.raw)"}));
        // The window's title is the full path of the file.
        QCOMPARE(doc->windowTitle(), f.logRoot.path() + "/three.txt");
        QCOMPARE(doc->text(), QStringLiteral("line one\r\nline two\r\nline three\r\n"));
        // A file's window must not count as a unit window.
        QVERIFY(!doc->isUnitWindow());
        QVERIFY(doc->parentWidget()->isVisible());
        // A newly opened window appears in its normal state, neither maximised nor minimised.
        QVERIFY(!doc->parentWidget()->isMaximized() && !doc->parentWidget()->isMinimized());
    }

    // Every ending (CR alone, LF alone, CR LF) becomes CR LF, and an unended last line gets one.
    // Empty lines are kept, an empty file stays empty, and a byte above 0x7F becomes one Latin-1
    // character.
    void lineEndsOfAFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR alone") << QByteArray("a\rb\r") << "a\r\nb\r\n";
        QTest::newRow("LF alone") << QByteArray("a\nb\n") << "a\r\nb\r\n";
        QTest::newRow("last line unended") << QByteArray("a\r\nb") << "a\r\nb\r\n";
        QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n") << "\r\n\r\nx\r\n";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("8-bit bytes") << QByteArray("\xb0" "C\r\n") << QString::fromLatin1("\xb0" "C\r\n");
    }

    void lineEndsOfAFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        StationFixture f;
        f.startAndConfirm();
        // Opened directly with a .raw name, which bypasses the dialog, so only the reading of the
        // bytes is tested.
        frmDocument* doc = f.main.documentActions().open(writeFile(f.logRoot.path() + "/f.raw", bytes));
        QVERIFY(doc != nullptr);
        QCOMPARE(doc->text(), text);
    }

    // A cancelled dialog, a missing file and a folder each open no window, and none of them raises
    // anything else either.
    void openThatFailsOpensNoWindow() {
        StationFixture f;
        f.startAndConfirm();
        f.dialogs.openAnswer = std::nullopt;   // cancelled
        f.main.documentActions().subOpen();
        f.dialogs.openAnswer = f.logRoot.path() + "/missing.txt";
        f.main.documentActions().subOpen();
        f.dialogs.openAnswer = f.logRoot.path();   // a folder cannot be read as a file
        f.main.documentActions().subOpen();
        QCOMPARE(f.main.documents().size(), 0);
    }

    // A text window whose path looks like a unit's must not release that unit when it closes.
    void closingADocumentWindowTouchesNoUnit() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        StatusWindow* status = f.main.statusWindow(true);
        // Clicking unit 5's button opens its window and marks it open in the station state.
        status->button(5)->click();
        // Log file paths hold "Address" without the blank; a file named with
        // it is still no unit's window.
        const QString log = writeFile(f.logRoot.path() + "/Logfiles/08-22-2007/Address05.txt", "x\r\n");
        const QString odd = writeFile(f.logRoot.path() + "/Address 05", "y\r\n");
        for (const QString& path : {log, odd}) {
            frmDocument* doc = f.main.documentActions().open(path);
            // The status window is hidden before each close, so a close that wrongly showed it
            // again would be caught.
            status->hide();
            doc->parentWidget()->close();
            QVERIFY(!status->isVisible());
            // The station still counts unit 5's window as open, and the unit's button stays
            // disabled.
            QCOMPARE(f.station.state.unitWindowOpen[5], 1);
            QVERIFY(!status->button(5)->isEnabled());
        }
        // The unit window still receives its lines.
        f.receiveReply("05", "live\r\n");
        // Only unit 5's window is left, and a live reply reaches it.
        QTRY_COMPARE(f.main.documents().size(), 1);
        QCOMPARE(f.main.documents().first()->text(), QStringLiteral("live\r\n"));
    }

    // Two copies become two jobs of one copy each, from a single printer dialog. The fake dialogs
    // write the jobs into printFolder.
    void printTwoCopiesAsTwoJobs() {
        StationFixture f;
        f.startAndConfirm();
        QTemporaryDir out;
        f.dialogs.printFolder = out.path();
        f.dialogs.printCopies = 2;
        openThreeLines(f);
        f.main.findChild<QAction*>("SubPrint")->trigger();

        QCOMPARE(f.dialogs.printerDialogs, 1);
        QCOMPARE(f.dialogs.jobCopyCounts, QList<int>({1, 1}));
        // The job files are sorted by name, so job1 and job2 are compared in order.
        const QStringList jobs = QDir(out.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name);
        QCOMPARE(jobs, QStringList({"job1.pdf", "job2.pdf"}));
        for (const QString& job : jobs) {
            const QString path = out.path() + "/" + job;
            // Three short lines fit on one page per job.
            QCOMPARE(pdfPages(path), 1);
            const QString text = pdfText(path);
            QVERIFY2(text.contains("line one") && text.contains("line three"), qPrintable(text));
        }
    }

    // Printed to a file, every copy lands in that one file, each from a new page.
    void printTwoCopiesToAFileKeepsBoth() {
        // With printFile set, the copies go into that one file, not into separate jobs.
        StationFixture f;
        f.startAndConfirm();
        QTemporaryDir out;
        f.dialogs.printFile = out.path() + "/print.pdf";
        f.dialogs.printCopies = 2;
        openThreeLines(f);
        f.main.findChild<QAction*>("SubPrint")->trigger();

        // Nothing but that file is written into the folder.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"print.pdf"}));
        // Two pages, one per copy, since each copy of three lines starts on a new page and fits on
        // it.
        QCOMPARE(pdfPages(f.dialogs.printFile), 2);
        const QString text = pdfText(f.dialogs.printFile);
        QCOMPARE(text.count("line one"), 2);
        QCOMPARE(text.count("line three"), 2);
        // No message is shown to the operator.
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    // The printer dialog shows every time. Only the call with no window open gives a message, and
    // no call here writes a file.
    void printCancelledOrWithoutWindowPrintsNothing() {
        StationFixture f;
        f.startAndConfirm();
        QTemporaryDir out;
        f.dialogs.printFolder = out.path();
        f.dialogs.printCopies = 1;
        f.main.documentActions().SubPrint();   // no child window: the dialog shows, nothing prints, and the operator is told
        QCOMPARE(f.dialogs.printerDialogs, 1);
        QCOMPARE(f.dialogs.messages, QStringList({"Corvanta|There is nothing to print: no text window is open."}));
        // From here on the fake printer dialog returns no copy count, which is how the test takes
        // it to be cancelled.
        f.dialogs.printCopies = std::nullopt;
        f.main.documentActions().SubPrint();   // cancelled: nothing more said
        QCOMPARE(f.dialogs.printerDialogs, 2);
        QCOMPARE(f.dialogs.messages.size(), 1);
        // A window is open now, but the dialog is still cancelled, so nothing is printed and no
        // message is added.
        openThreeLines(f);
        f.main.documentActions().SubPrint();
        QCOMPARE(f.dialogs.printerDialogs, 3);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    }

    // Cut, copy and paste through the system clipboard, including a clipboard that holds no text.
    void cutCopyPasteThroughTheClipboard() {
        StationFixture f;
        f.startAndConfirm();
        frmDocument* doc = openThreeLines(f);
        QClipboard* clipboard = QGuiApplication::clipboard();

        select(doc, 0, 4);   // "line"
        f.main.findChild<QAction*>("subCopy")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("line"));
        QCOMPARE(doc->text(), QStringLiteral("line one\r\nline two\r\nline three\r\n"));

        // Positions 4 to 13 cover " one" (4 to 8), the line break as a single position (8 to 9)
        // and "line" (9 to 13). The clipboard receives the break as CR LF.
        select(doc, 4, 13);   // " one" + line end + "line"
        f.main.findChild<QAction*>("subCut")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral(" one\r\nline"));
        QCOMPARE(doc->text(), QStringLiteral("line two\r\nline three\r\n"));

        select(doc, 0, 4);
        // The cut text replaces "line" at the start of "line two", which gives " one" and a line
        // end before "line two".
        f.main.findChild<QAction*>("SubPaste")->trigger();
        QCOMPARE(doc->text(), QStringLiteral(" one\r\nline two\r\nline three\r\n"));

        // A clipboard without text pastes nothing over the selection.
        auto* image = new QMimeData;
        image->setImageData(QImage(2, 2, QImage::Format_RGB32));
        clipboard->setMimeData(image);
        select(doc, 0, 4);
        f.main.documentActions().SubPaste();
        // The four selected characters " one" are removed and nothing takes their place, which
        // leaves the line end first.
        QCOMPARE(doc->text(), QStringLiteral("\r\nline two\r\nline three\r\n"));
    }

    // Unit 3's window is opened from its status button and becomes the active document.
    void pastedTextAndLaterLinesInAUnitWindow() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        f.main.statusWindow(true)->button(3)->click();
        frmDocument* doc = f.main.activeDocument();
        f.receiveReply("03", "first\r\n");
        QGuiApplication::clipboard()->setText("PASTED");
        // Positions 0 to 5 select "first", which the pasted text replaces.
        select(doc, 0, 5);
        f.main.documentActions().SubPaste();
        f.receiveReply("03", "second\r\n");
        // The later reply is added after the pasted text; it does not overwrite it.
        QCOMPARE(doc->text(), QStringLiteral("PASTED\r\nsecond\r\n"));
    }

    // The main window is shown and exposed so the key clicks reach the text box with focus.
    void ctrlPPastesAndCtrlVDoesNot() {
        StationFixture f;
        f.startAndConfirm();
        f.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        frmDocument* doc = openThreeLines(f);
        QGuiApplication::clipboard()->setText("XY");
        select(doc, 0, 4);
        doc->textBox()->setFocus();
        // Ctrl+V leaves the text as it was.
        QTest::keyClick(doc->textBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(doc->text(), QStringLiteral("line one\r\nline two\r\nline three\r\n"));
        // Typing stays locked.
        QTest::keyClicks(doc->textBox(), "zz");
        QCOMPARE(doc->text(), QStringLiteral("line one\r\nline two\r\nline three\r\n"));
        // Ctrl+P pastes over the selected "line", which gives "XY one".
        QTest::keyClick(doc->textBox(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(doc->text(), QStringLiteral("XY one\r\nline two\r\nline three\r\n"));
    }

    // With no window open, none of the edit actions touches the clipboard.
    void editActionsWithoutAWindowDoNothing() {
        StationFixture f;
        f.startAndConfirm();
        QGuiApplication::clipboard()->setText("kept");
        f.main.documentActions().subCut();
        f.main.documentActions().subCopy();
        f.main.documentActions().SubPaste();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    // Tile and cascade are tested on three unit windows inside a 900 x 700 main window.
    void arrangingTheChildWindows() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.resize(900, 700);
        f.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        f.main.showStatusWindow();
        // Clicking the buttons of units 1 to 3 opens three unit windows in that order.
        for (int unit : {1, 2, 3}) f.main.statusWindow(true)->button(unit)->click();
        const QList<QMdiSubWindow*> subs = f.main.mdiArea()->subWindowList();
        // Widths and heights are compared with the MDI area's viewport, since the tiled windows
        // fill that space.
        const QRect area = f.main.mdiArea()->viewport()->rect();

        f.main.findChild<QAction*>("SubTileHorizontal")->trigger();
        // Tiling horizontally gives each window the full width and stacks them top to bottom in
        // list order.
        for (QMdiSubWindow* sub : subs) QCOMPARE(sub->width(), area.width());
        QVERIFY(subs[0]->y() < subs[1]->y() && subs[1]->y() < subs[2]->y());

        f.main.findChild<QAction*>("SubTileVertical")->trigger();
        // Tiling vertically gives each window the full height and places them left to right.
        for (QMdiSubWindow* sub : subs) QCOMPARE(sub->height(), area.height());
        QVERIFY(subs[0]->x() < subs[1]->x() && subs[1]->x() < subs[2]->x());

        // Whichever window is active stays active and in front, at the end
        // of the cascade, and every title bar shows.
        for (QMdiSubWindow* active : {subs[0], subs[1], subs[2]}) {
            f.main.mdiArea()->setActiveSubWindow(active);
            f.main.findChild<QAction*>("SubCascade")->trigger();
            QCOMPARE(f.main.mdiArea()->activeSubWindow(), active);
            // The viewport's child list follows stacking order, so the last sub-window is the
            // frontmost.
            QList<QMdiSubWindow*> inFront;  // back to front
            for (QObject* child : f.main.mdiArea()->viewport()->children())
                if (auto* sub = qobject_cast<QMdiSubWindow*>(child)) inFront.append(sub);
            QCOMPARE(inFront.last(), active);
            for (qsizetype i = 0; i < inFront.size(); ++i) {
                const QMdiSubWindow* sub = inFront[i];
                // A point on the caption, just after the window's icon.
                const QPoint caption = sub->geometry().topLeft() + QPoint(sub->widget()->x() + 24, sub->widget()->y() / 2);
                // No window in front of this one may cover its caption point.
                for (qsizetype above = i + 1; above < inFront.size(); ++above)
                    QVERIFY2(!inFront[above]->geometry().contains(caption), qPrintable(sub->windowTitle()));
                // Each window in the cascade sits lower than the one behind it.
                if (i > 0) QVERIFY(sub->y() > inFront[i - 1]->y());
            }
        }
    }

    void textBoxFontIsCourierNewOrItsMetricTwin() {
        frmDocument doc;
        const QFont font = doc.textBox()->font();
        // 9.75 points, whichever of the two families the font resolves to.
        QCOMPARE(font.pointSizeF(), 9.75);
        const QString family = QFontInfo(font).family();
        QVERIFY2(family == QStringLiteral("Courier New") || family == QStringLiteral("Liberation Mono"),
                 qPrintable(family));
    }

    // The printout must hold the three lines and nothing else, so no header or page number
    // appears.
    void printHandsTheTextOverWithoutAPageNumber() {
        StationFixture f;
        f.startAndConfirm();
        QTemporaryDir out;
        f.dialogs.printFolder = out.path();
        f.dialogs.printCopies = 1;
        openThreeLines(f);
        f.main.findChild<QAction*>("SubPrint")->trigger();
        const QString text = pdfText(out.path() + "/job1.pdf");
        // The text is split on runs of CR, LF or form feed, each line is trimmed, and blank lines
        // are dropped, so page breaks and layout spacing do not matter.
        QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n\\f]+")), Qt::SkipEmptyParts);
        for (QString& line : lines) line = line.trimmed();
        lines.removeAll(QString());
        QCOMPARE(lines, QStringList({"line one", "line two", "line three"}));
    }

    // 60000 lines makes the file open in the background as a large window instead of a text box.
    void aLargeFileOpensInTheBackground() {
        StationFixture f;
        f.startAndConfirm();
        f.main.resize(900, 700);
        f.main.show();
        const LargeFile file = writeLargeFile(f, 60000);
        frmDocument* doc = openLarge(f, file);
        QVERIFY(doc != nullptr && doc->isLarge());
        QCOMPARE(doc->windowTitle(), file.path);
        QVERIFY(doc->parentWidget()->isVisible());
        LargeTextView* view = doc->largeView();
        // The whole text, with LF-only lines turned into CR LF, matches the text the helper built.
        QCOMPARE(doc->text(), QString::fromLatin1(file.text));
        // 0u because the view reports lines as an unsigned count.
        QCOMPARE(view->firstVisibleLine(), 0u);
        QCOMPARE(lineOf(view, 0), QStringLiteral("line 00000 of a large file"));
        // Ctrl+End must scroll so that the last line, index 59999, lies within the visible range.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        const std::size_t last = 59999;
        QVERIFY(view->firstVisibleLine() <= last && last < view->firstVisibleLine() + view->visibleLineCount());
        QCOMPARE(lineOf(view, last), QStringLiteral("line 59999 of a large file"));
    }

    // open() returns null while the large file is still being read, and Cancel is clicked on the
    // progress dialog.
    void cancellingTheOpenOpensNoWindow() {
        StationFixture f;
        f.startAndConfirm();
        const LargeFile file = writeLargeFile(f, 60000);
        QCOMPARE(f.main.documentActions().open(file.path), nullptr);
        clickCancel(f);
        QVERIFY(noWorkUnderWay(f));
        // No window is left once the cancelled work ends.
        QCOMPARE(f.main.documents().size(), 0);
    }

    // On a large window, select all, copy, cut and paste work on the view's own text store.
    void selectAllCopyCutAndPasteInALargeWindow() {
        StationFixture f;
        f.startAndConfirm();
        const LargeFile file = writeLargeFile(f, 60000);
        frmDocument* doc = openLarge(f, file);
        QVERIFY(doc != nullptr);
        LargeTextView* view = doc->largeView();
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("before");

        // Ctrl+A selects everything, and copying that much runs as background work with a progress
        // dialog, hence the wait.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        f.main.findChild<QAction*>("subCopy")->trigger();
        QVERIFY(noWorkUnderWay(f));
        QCOMPARE(clipboard->text(), QString::fromLatin1(file.text));
        QCOMPARE(doc->text(), QString::fromLatin1(file.text));

        // The second line, line end included, cut and pasted before the first.
        view->setSelection(view->text().lineStart(1), view->text().lineStart(2));
        f.main.findChild<QAction*>("subCut")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("line 00001 of a large file\r\n"));
        QCOMPARE(lineOf(view, 1), QStringLiteral("line 00002 of a large file"));
        // An empty selection at 0 makes the paste insert before the first line.
        view->setSelection(0, 0);
        f.main.findChild<QAction*>("SubPaste")->trigger();
        QCOMPARE(lineOf(view, 0), QStringLiteral("line 00001 of a large file"));
        QCOMPARE(lineOf(view, 1), QStringLiteral("line 00000 of a large file"));
        // The same bytes were cut and pasted back, so the length is unchanged.
        QCOMPARE(doc->text().size(), file.text.size());
    }

    // Lines longer than the page go on in the next row; two copies into one
    // file, each from a new page.
    void printALargeWindow() {
        // 2000 lines of 150 characters are printed as two copies into one file.
        StationFixture f;
        f.startAndConfirm();
        const LargeFile file = writeLargeFile(f, 2000, 150);
        QVERIFY(openLarge(f, file) != nullptr);
        QTemporaryDir out;
        f.dialogs.printCopies = 2;
        f.dialogs.printFile = out.path() + "/two.pdf";
        f.main.findChild<QAction*>("SubPrint")->trigger();
        QVERIFY(noWorkUnderWay(f));
        QVERIFY(f.dialogs.messages.isEmpty());
        const int pages = pdfPages(f.dialogs.printFile);
        // More than two pages, and an even count, since both copies run to the same number of
        // pages.
        QVERIFY2(pages > 2 && pages % 2 == 0, qPrintable(QString::number(pages)));
        const QString text = pdfText(f.dialogs.printFile);
        // The first and last lines each appear once per copy. The "xxx" shows the padding was
        // printed too.
        QCOMPARE(text.count("line 00000 of a large filexxx"), 2);
        QCOMPARE(text.count("line 01999 of a large filexxx"), 2);
        // The second copy starts the second half.
        QProcess half;
        // The second copy begins on page pages / 2 + 1; for 40 pages that is page 21. pdftotext's
        // -f and -l options limit the output to that one page.
        half.start(QStringLiteral("pdftotext"), {"-f", QString::number(pages / 2 + 1), "-l",
                                                 QString::number(pages / 2 + 1), f.dialogs.printFile, "-"});
        QVERIFY(half.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(half.readAllStandardOutput()).trimmed().startsWith("line 00000 of a large file"));
    }

    // A text box of many lines prints as a large window does, every copy a job.
    void printALongTextBox() {
        StationFixture f;
        f.startAndConfirm();
        // 600 lines stays below the size that needs a large window, as the isLarge check confirms.
        const LargeFile file = writeLargeFile(f, 600);
        frmDocument* doc = f.main.documentActions().open(file.path);
        QVERIFY(doc != nullptr && !doc->isLarge());
        QTemporaryDir out;
        f.dialogs.printFolder = out.path();
        f.dialogs.printCopies = 2;
        f.main.findChild<QAction*>("SubPrint")->trigger();
        QVERIFY(noWorkUnderWay(f));
        QCOMPARE(f.dialogs.jobCopyCounts, QList<int>({1, 1}));
        // Each job holds the whole text, from the first line to the last.
        for (const QString job : {"/job1.pdf", "/job2.pdf"}) {
            const QString text = pdfText(out.path() + job);
            QVERIFY(text.contains("line 00000 of a large file"));
            QVERIFY(text.contains("line 00599 of a large file"));
        }
    }

    // Cancelling while the first of two copies prints ends the whole print.
    void cancellingAPrintEndsIt() {
        StationFixture f;
        f.startAndConfirm();
        const LargeFile file = writeLargeFile(f, 60000);
        QVERIFY(openLarge(f, file) != nullptr);
        QTemporaryDir out;
        f.dialogs.printFolder = out.path();
        f.dialogs.printCopies = 2;
        // The hook clicks Cancel while the first job prints. The job number it receives is not
        // used.
        f.dialogs.whilePrinting = [&](int) { clickCancel(f); };
        f.main.findChild<QAction*>("SubPrint")->trigger();
        QVERIFY(noWorkUnderWay(f));
        // Only one job was begun.
        QCOMPARE(f.dialogs.jobCopyCounts, QList<int>({1}));
        // The file of the cut-short job is removed, the second never begun.
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
        // Cancelling is not reported to the operator.
        QVERIFY(f.dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(DocumentsTest)
#include "tst_documents.moc"
