// The status windows, their colours from the units' replies, and the unit
// windows they open.
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <QTest>

#include "station_fixture.h"
#include "ui/frm_document.h"
#include "ui/frm_status.h"
#include "ui/indicator.h"
#include "ui/twips.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {
// Exact RGB values that indicatorColour is compared against. In these tests a NAK reply gives
// yellow, a report line or an empty reply gives green, an alarm-on escape gives blue, and a unit
// that has had no reply stays red.
const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 255, 0), blue(0, 0, 255);
// CRLF ends each reply line. kEsc starts the "[1a"/"[0a" sequences that set and clear a unit's
// alarm, and kNak is the reply the tests treat as "nothing pending".
const std::string CRLF = "\r\n";
const std::string kEsc = "\x1b";
const std::string kNak = "\x15";

// Splits the text box's plain text on '\n', so a text ending in a line break yields a final empty
// entry: "abc\ndef\n" gives "abc", "def", "".
QStringList lines(const frmDocument& window) {
    return window.textBox()->toPlainText().split('\n');
}
}  // namespace

class StatusWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row probes one unit's button and indicator, given in twips. In the 64-unit rows the row
    // step is 480 and the indicator sits 840 to the right of its button: unit 17 is at y 600 = 120
    // + 480, and unit 63 is at y 120 + 15 * 480 = 7320, x 5160 and 6000. In the 32-unit row the
    // indicator is 720 to the right (1560 to 2280).
    void layoutOfBothWindows_data() {
        QTest::addColumn<bool>("range64");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("button0");
        QTest::addColumn<QString>("lastButton");
        QTest::addColumn<QSize>("inner");
        // unit, button rect, indicator rect (twips)
        QTest::addColumn<int>("probe");
        QTest::addColumn<QRect>("buttonTwips");
        QTest::addColumn<QRect>("indicatorTwips");
        QTest::newRow("64") << true << "Status 64 Unit" << 64 << "Add 00" << "Add 63"
                            << twipsSize(6360, 7785) << 17 << QRect(1800, 120 + 480, 735, 375)
                            << QRect(2640, 600, 195, 375);
        QTest::newRow("64 last") << true << "Status 64 Unit" << 64 << "Add 00" << "Add 63"
                                 << twipsSize(6360, 7785) << 63
                                 << QRect(5160, 120 + 15 * 480, 735, 375)
                                 << QRect(6000, 120 + 15 * 480, 195, 375);
        QTest::newRow("32") << false << "Status 32 Unit" << 32 << "Add00" << "Add31"
                            << twipsSize(5385, 4560) << 9 << QRect(1560, 480 + 480, 615, 375)
                            << QRect(2280, 960, 195, 375);
    }

    // After confirming a range and choosing View Status, the window is its own top-level window
    // with neither minimise nor maximise button. It has exactly one button and one indicator per
    // unit, and every indicator starts red.
    void layoutOfBothWindows() {
        QFETCH(bool, range64);
        QFETCH(QString, caption);
        QFETCH(int, units);
        QFETCH(QString, button0);
        QFETCH(QString, lastButton);
        QFETCH(QSize, inner);
        QFETCH(int, probe);
        QFETCH(QRect, buttonTwips);
        QFETCH(QRect, indicatorTwips);
        StationFixture f;
        f.startAndConfirm(range64);
        f.main.findChild<QAction*>("SubViewStatus")->trigger();
        StatusWindow* w = f.main.statusWindow(range64);
        QVERIFY(w && w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->size(), inner);
        QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w->findChildren<QPushButton*>().size(), units);
        QCOMPARE(w->findChildren<Indicator*>().size(), units);
        QCOMPARE(w->button(0)->text(), button0);
        QCOMPARE(w->button(units - 1)->text(), lastButton);
        // An index one past the last unit gives a null button rather than some other widget.
        QVERIFY(w->button(units) == nullptr);
        for (int unit = 0; unit < units; ++unit) QCOMPARE(w->indicatorColour(unit), red);
        // Converts the twips rectangle field by field, so the comparison is done in the same
        // pixels that twipsRect produces for the window.
        auto px = [](const QRect& t) { return twipsRect(t.x(), t.y(), t.width(), t.height()); };
        QCOMPARE(w->button(probe)->geometry(), px(buttonTwips));
        QCOMPARE(w->indicator(probe)->geometry(), px(indicatorTwips));
        auto* frame = w->findChild<QGroupBox*>("Fram");
        // Only the 32-unit window has the "Fram" group box, so its presence must match the range
        // exactly.
        QCOMPARE(frame != nullptr, !range64);
        if (frame) {
            QCOMPARE(frame->title(), QStringLiteral("32 Address"));
            QCOMPARE(frame->geometry(), twipsRect(120, 0, 5175, 4455));
        }
    }

    // Clicking into the main window must not bury them: the window system
    // keeps a dialog or tool window above the window it is transient for
    // (a plain window is not even told which one that is).
    void statusWindowAndAlarmSummaryStayAboveTheMainWindow_data() {
        // The second row lets a reply arrive before the settings are confirmed, so the window
        // already exists, hidden, when the menu shows it.
        QTest::addColumn<bool>("colourFirst");
        QTest::newRow("from the menu") << false;
        QTest::newRow("built hidden by a colour") << true;
    }

    void statusWindowAndAlarmSummaryStayAboveTheMainWindow() {
        QFETCH(bool, colourFirst);
        StationFixture f;
        f.main.start();
        if (colourFirst) f.receiveReply("05", kNak);
        f.main.settingsDialog()->confirm();
        QVERIFY(f.main.isVisible());
        f.main.findChild<QAction*>("SubViewStatus")->trigger();
        f.main.findChild<QAction*>("SubAlarmSummary")->trigger();
        QWidget* status = f.main.statusWindowOfRange();
        QWidget* alarms = f.main.findChild<QWidget*>("frmAlarms");
        QVERIFY(alarms != nullptr);
        for (QWidget* window : {status, alarms}) {
            QVERIFY(window->isVisible());
            QVERIFY(window->windowHandle() != nullptr);
            // A window's handle must name the main window's handle as its transient parent, or the
            // window system can put the main window on top of it.
            QCOMPARE(window->windowHandle()->transientParent(), f.main.windowHandle());
            QVERIFY2(window->windowType() == Qt::Dialog || window->windowType() == Qt::Tool,
                     qPrintable(window->objectName()));
        }
    }

    // One reply per unit, then the colours are read from the window that the first reply built.
    void repliesColourTheIndicators() {
        StationFixture f;
        f.startAndConfirm(true);
        f.receiveReply("05", kNak);                          // nothing pending
        f.receiveReply("06", "abc" + CRLF);                  // a report line
        f.receiveReply("07", kEsc + "[1aFire" + CRLF);        // alarm on
        // An empty reply counts the same as a report line: unit 08 ends green.
        f.receiveReply("08", "");                            // empty reply
        // Unit 99 is outside the 64-unit range, so the reply is dropped and unit 09, never
        // answered, stays red.
        f.receiveReply("99", "ignored" + CRLF);              // no such unit
        // Built hidden by the first colour.
        StatusWindow* w = f.main.statusWindow(true);
        QVERIFY(w != nullptr);
        QVERIFY(!w->isVisible());
        // Showing must reuse the hidden window built by the first colour; the next line checks
        // that the pointer is unchanged.
        f.main.showStatusWindow();
        QCOMPARE(f.main.statusWindow(true), w);
        QCOMPARE(w->indicatorColour(5), yellow);
        QCOMPARE(w->indicatorColour(6), green);
        QCOMPARE(w->indicatorColour(7), blue);
        QCOMPARE(w->indicatorColour(8), green);
        QCOMPARE(w->indicatorColour(9), red);
        QVERIFY(f.station.state.alarmBeep);

        // The alarm-off sequence turns unit 07 back to green and clears alarmBeep, which the
        // alarm-on sequence had set.
        f.receiveReply("07", kEsc + "[0a" + CRLF);
        QCOMPARE(w->indicatorColour(7), green);
        QVERIFY(!f.station.state.alarmBeep);
    }

    void closedStatusWindowComesBackRedWithLaterColours() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        f.receiveReply("03", kNak);
        StatusWindow* first = f.main.statusWindow(true);
        // Opens unit 5's window before the status window goes, so that window outlives the status
        // window.
        first->button(5)->click();
        first->close();
        // The status window is only forgotten once the event loop has run, so the check retries.
        QTRY_VERIFY(f.main.statusWindow(true) == nullptr);

        // A reply rebuilds the window hidden. Unit 03's earlier yellow is not carried over and
        // shows red again, while only unit 07's new colour appears.
        f.receiveReply("07", "x" + CRLF);
        StatusWindow* again = f.main.statusWindow(true);
        QVERIFY(again && !again->isVisible());
        f.main.findChild<QAction*>("SubViewStatus")->trigger();
        QVERIFY(again->isVisible());
        QCOMPARE(again->indicatorColour(7), green);
        QCOMPARE(again->indicatorColour(3), red);
        // The rebuilt window takes its disabled button from the unit window that is still open.
        QVERIFY(!again->button(5)->isEnabled());  // unit 5's window is still open
        QVERIFY(again->button(7)->isEnabled());
    }

    void emptyWorkspaceSaysWhereTheUnitsAre() {
        StationFixture f;
        f.startAndConfirm(true);
        auto* hint = f.main.mdiArea()->findChild<QLabel*>("workspaceHint");
        QVERIFY(hint != nullptr);
        QCOMPARE(hint->text(), QStringLiteral("Control > View Status shows the units"));
        QVERIFY(hint->isVisible());
        // The hint must lie wholly inside the workspace's visible area.
        QVERIFY(f.main.mdiArea()->viewport()->rect().contains(hint->geometry()));

        f.main.showStatusWindow();
        f.main.statusWindow(true)->button(5)->click();
        QVERIFY(!hint->isVisible());
        f.main.statusWindow(true)->button(6)->click();
        f.main.documents().first()->parentWidget()->close();
        // Gives deferred close handling time to run, so that the hint's staying hidden is not just
        // a matter of timing.
        QTest::qWait(20);
        QVERIFY(!hint->isVisible());  // one window is still open
        f.main.documents().first()->parentWidget()->close();
        QTRY_VERIFY(hint->isVisible());
    }

    void theTwoRangesAreIndependent() {
        StationFixture f;
        f.startAndConfirm(false);
        // Unit 40 lies beyond the 32-unit range, so this reply colours nothing.
        f.receiveReply("40", kNak);   // no indicator on the 32-unit window
        f.receiveReply("02", kNak);
        StatusWindow* w32 = f.main.statusWindow(false);
        QVERIFY(w32 != nullptr);
        QCOMPARE(w32->indicatorColour(2), yellow);
        QVERIFY(f.main.statusWindow(true) == nullptr);

        // A change of range colours only the window of the new range.
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        f.main.settingsDialog()->option64()->setChecked(true);
        f.main.settingsDialog()->confirm();
        f.receiveReply("02", "a" + CRLF);
        f.receiveReply("40", kNak);
        QCOMPARE(w32->indicatorColour(2), yellow);
        StatusWindow* w64 = f.main.statusWindow(true);
        QCOMPARE(w64->indicatorColour(2), green);
        QCOMPARE(w64->indicatorColour(40), yellow);

        // A button of the former range's window still opens its unit and is
        // disabled on that window.
        w32->button(6)->click();
        QVERIFY(!w32->button(6)->isEnabled());
        QVERIFY(w64->button(6)->isEnabled());
        QCOMPARE(f.station.state.unitWindowOpen[6], 1);
    }

    void unitWindowReceivesItsLinesAndGivesTheUnitBackOnClose() {
        StationFixture f;
        f.startAndConfirm(true);
        // This line is written to the log but never reaches the window, which opens later; the
        // window starts empty and the log starts with "before".
        f.receiveReply("05", "before" + CRLF);   // released before the window opens
        f.main.showStatusWindow();
        StatusWindow* w = f.main.statusWindow(true);
        w->button(5)->click();

        QCOMPARE(f.main.documents().size(), 1);
        frmDocument* unitWindow = f.main.documents().first();
        QCOMPARE(unitWindow->windowTitle(), QStringLiteral("Address 05"));
        QCOMPARE(f.main.mdiArea()->currentSubWindow()->widget(), unitWindow);
        QVERIFY(!w->button(5)->isEnabled());
        QCOMPARE(f.station.state.unitWindowOpen[5], 1);
        QVERIFY(f.station.state.unitWindow[5] != nullptr);
        QVERIFY(unitWindow->textBox()->isReadOnly());
        QVERIFY(unitWindow->textBox()->font().fixedPitch() ||
                QFontInfo(unitWindow->textBox()->font()).fixedPitch());

        f.receiveReply("05", "abc" + CRLF + "def" + CRLF);
        // Unit 06 has no window, so this line must not show up in unit 05's window.
        f.receiveReply("06", "other unit" + CRLF);
        f.receiveReply("05", kNak);   // releases def
        // The text box shows one paragraph per line, with a final empty entry after the trailing
        // break, while text() keeps the raw CRLF bytes as received.
        QCOMPARE(lines(*unitWindow), QStringList({"abc", "def", ""}));
        QCOMPARE(unitWindow->text(), QStringLiteral("abc\r\ndef\r\n"));
        // Scrolled to the new line.
        QCOMPARE(unitWindow->textBox()->textCursor().position(),
                 unitWindow->textBox()->document()->characterCount() - 1);

        // The lines are logged as well.
        QFile log(f.logRoot.path() + "/Logfiles/08-22-2007/Address05.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("before\r\nabc\r\ndef\r\n"));

        // Another window in front; closing the unit window brings the status window back.
        w->hide();
        unitWindow->parentWidget()->close();
        QCOMPARE(f.station.state.unitWindowOpen[5], 0);
        QVERIFY(w->button(5)->isEnabled());
        QVERIFY(w->isVisible());
        QCOMPARE(f.main.documents().size(), 0);
        // The stored window pointer is cleared only after deferred deletion, hence the retry.
        QTRY_VERIFY(f.station.state.unitWindow[5] == nullptr);
        f.receiveReply("05", "after" + CRLF);   // nowhere to show it, no crash

        // A new window starts empty.
        w->button(5)->click();
        // Reopening gives a new window that does not keep the earlier text.
        QCOMPARE(f.main.documents().first()->textBox()->toPlainText(), QString());
    }

    // With no status window left, closing a unit window builds a new visible one for the range:
    // unit 4 red and its button enabled.
    void closingAUnitWindowRecreatesTheStatusWindowOfTheRange() {
        StationFixture f;
        f.startAndConfirm(false);
        f.main.showStatusWindow();
        f.main.statusWindow(false)->button(4)->click();
        f.main.statusWindow(false)->close();
        QTRY_VERIFY(f.main.statusWindow(false) == nullptr);

        f.main.documents().first()->parentWidget()->close();
        StatusWindow* w = f.main.statusWindow(false);
        QVERIFY(w && w->isVisible());
        QVERIFY(w->button(4)->isEnabled());
        QCOMPARE(w->indicatorColour(4), red);
        QCOMPARE(f.station.state.unitWindowOpen[4], 0);
    }

    void unitWindowTextBoxKeepsItsMargins() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        f.main.statusWindow(true)->button(1)->click();
        frmDocument* doc = f.main.documents().first();
        // Checked at two sizes, both large enough for the margins; the second is small but still
        // above 100 twips across and 100 down.
        for (QSize size : {QSize(400, 300), QSize(150, 90)}) {
            doc->resize(size);
            // 50 twips left and right, 100 at the top, none at the bottom.
            QCOMPARE(doc->textBox()->geometry(),
                     QRect(twipsToPixels(50), twipsToPixels(100), size.width() - 2 * twipsToPixels(50),
                           size.height() - twipsToPixels(100)));
        }
        const QRect kept = doc->textBox()->geometry();
        // 5 by 5 pixels is smaller than the margins, so the box would get a negative size; the
        // layout leaves the previous geometry unchanged.
        doc->resize(5, 5);   // too small: the box stays
        QCOMPARE(doc->textBox()->geometry(), kept);
    }

    // View Status must restore a minimised window, not only show it.
    void viewStatusBringsAMinimisedStatusWindowBack() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        StatusWindow* w = f.main.statusWindow(true);
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        f.main.findChild<QAction*>("SubViewStatus")->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
    }

    void statusWindowComesForwardWhenTheExitQuestionIsAnsweredNo() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        f.main.showStatusWindow();
        StatusWindow* w = f.main.statusWindow(true);
        w->button(5)->click();
        // The question box takes the front; answered No, it hands it back to the main window.
        f.dialogs.whileAsking = [&] {
            f.main.raise();
            f.main.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &f.main);
        };
        f.dialogs.answerYes = false;
        // Answered No, the program does not end, yet unit 5's window is closed anyway. The status
        // window stays visible and must end up as the active window.
        f.main.close();
        QCOMPARE(f.endProgramCalls, 0);
        QCOMPARE(f.station.state.unitWindowOpen[5], 0);
        QVERIFY(w->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), w);
    }

    void lineBytesShowOneCharacterEach() {
        StationFixture f;
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        f.main.statusWindow(true)->button(2)->click();
        // Each byte of the line becomes one Latin-1 character, and the CRLF becomes a single line
        // break in the plain text.
        f.receiveReply("02", std::string("t\xe9st\x7f") + CRLF);
        QCOMPARE(f.main.documents().first()->textBox()->toPlainText(),
                 QString::fromLatin1("t\xe9st\x7f\n"));
    }
};

// Creates the application and runs each private slot; the moc include is needed because the
// QObject class is defined in this .cpp.
QTEST_MAIN(StatusWindowsTest)
#include "tst_status_windows.moc"
