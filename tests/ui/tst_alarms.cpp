// The alarm summary window, the Alarms menu and the status bar's alarm panel,
// over the core's supervision on the tests' fakes.
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "station_fixture.h"
#include "supervision/supervisor.h"
#include "ui/frm_alarms.h"
#include "ui/unit_windows.h"
#include "ui/frm_document.h"
#include "ui/frm_remote.h"
#include "ui/picker.h"
#include "ui/frm_set_td.h"
#include "ui/frm_setting.h"
#include "ui/frm_status.h"
#include "ui/indicator.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// Fixture for every alarm test: a station started and confirmed with the range flag off, which is
// the 32-unit range. Any alarm replies are fed in afterwards through receiveReply.
struct AlarmFixture : StationFixture {
    AlarmFixture() { startAndConfirm(false); }
    // Reads the summary as "Unit|Text|State" strings, one per top-level row in table order.
    // Columns are found by header label, not position, so the comparisons hold wherever those
    // columns sit.
    QStringList rows() {
        QStringList list;
        frmAlarms* window = main.alarmSummary();
        // Refreshed first so the rows read match the supervision's state at the call, not whatever
        // the table last drew.
        window->refresh();
        const QTreeWidget* table = window->table();
        // Returns the index of the header whose text equals the label, or -1 when no header
        // matches.
        auto column = [table](const char* label) {
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->headerItem()->text(c) == QLatin1String(label)) return c;
            return -1;
        };
        // Row order is kept as the table holds it; the first test below relies on the newest alarm
        // sitting above the older one.
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = table->topLevelItem(i);
            list << item->text(column("Unit")) + "|" + item->text(column("Text")) + "|" + item->text(column("State"));
        }
        return list;
    }
};

}  // namespace

// Each slot builds its own AlarmFixture, so no alarm, acknowledgement or open window carries over
// from one test to the next.
class AlarmsTest : public QObject {
    Q_OBJECT
private slots:
    // The summary has to list alarms without stealing focus from the main window, which was
    // activated just before it opens.
    void summaryListsAlarmsUntilAcknowledgedAndNeverTakesTheFocus() {
        AlarmFixture f;
        f.main.show();
        f.main.activateWindow();
        // Opened after the main window is activated, so the WA_ShowWithoutActivating check below
        // covers the case where the summary would otherwise take the focus.
        f.main.subAlarmSummary();
        frmAlarms* window = f.main.alarmSummary();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QStringLiteral("Alarm Summary"));
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));

        // Two units send alarm replies, and unit 05 then sends one more reply; the existing
        // comment below says why 05 stays listed.
        f.receiveReply("03", "\x1b[1aGas detected\r\n");
        f.receiveReply("05", "\x1b[1aSmoke zone 5\r\n");
        f.receiveReply("05", "\x15");
        // Unit 05's alarm came after unit 03's, so its row comes first.
        QCOMPARE(f.rows(), QStringList({"05|Smoke zone 5|Active, not acknowledged",
                                        "03|Gas detected|Active, not acknowledged"}));
        // Nothing to report is no all-clear: the unit stays blue, and listed.
        QCOMPARE(f.main.statusWindow(false)->indicatorColour(5), QColor(0, 0, 255));
        // Polled with QTRY because the status bar panel may only update once the event loop runs.
        QTRY_COMPARE(f.main.alarmPanel()->text(), QStringLiteral("2 active, 2 to acknowledge"));
        // Red while any alarm still waits for acknowledgement.
        QTRY_COMPARE(f.main.alarmPanel()->palette().color(QPalette::Window), QColor(255, 0, 0));

        // Enter on a row acknowledges it.
        window->table()->setCurrentItem(window->table()->topLevelItem(1));
        // The signal is emitted directly, as Enter on a row would emit it. Row 1 is unit 03's,
        // from the order checked above.
        emit window->table()->itemActivated(window->table()->topLevelItem(1), 0);
        QCOMPARE(f.rows(), QStringList({"05|Smoke zone 5|Active, not acknowledged",
                                        "03|Gas detected|Active, acknowledged"}));
        // The tone keeps sounding while unit 05's alarm is still unacknowledged.
        QVERIFY(f.station.state.alarmBeep);

        // The action is looked up by object name, so renaming "SubAcknowledgeAll" breaks this
        // test. Acknowledging everything is what stops the tone.
        f.main.findChild<QAction*>("SubAcknowledgeAll")->trigger();
        QVERIFY(!f.station.state.alarmBeep);
        QTRY_COMPARE(f.main.alarmPanel()->text(), QStringLiteral("2 active"));
        // Yellow once every alarm is acknowledged but still active, set by the same update that
        // changed the text just polled.
        QCOMPARE(f.main.alarmPanel()->palette().color(QPalette::Window), QColor(255, 255, 0));

        // Both units now send replies the test expects to clear their alarms. Acknowledged rows
        // that clear drop out of the summary.
        f.receiveReply("03", "\x1b[0aGas cleared\r\n");
        f.receiveReply("05", "\x1b[0aSmoke cleared\r\n");
        QCOMPARE(f.rows(), QStringList());
        QTRY_COMPARE(f.main.alarmPanel()->text(), QStringLiteral("No alarms"));
        // The unit's alarm flag in the shared station state goes back to zero along with its row.
        QCOMPARE(f.station.state.unitAlarm[3], std::int16_t{0});
    }

    // A unit's bytes, a NUL and bytes past 0x7F among them, read the same in
    // the summary as in the unit's own window: one character a byte.
    void aUnitsBytesReadTheSameInTheSummaryAsInItsWindow() {
        // The unit's window is opened before the reply so that both the summary and the window
        // receive the same bytes.
        AlarmFixture f;
        f.main.subAlarmSummary();
        f.main.unitWindows().openUnitWindow(5);
        // The length is given as 17 (4 escape bytes, "Caf\xe9 " 5, the NUL 1, "zone" 4, "\xff" 1,
        // CR LF 2), so the embedded NUL does not end the string early.
        f.receiveReply("05", std::string("\x1b[1aCaf\xe9 \x00zone\xff\r\n", 17));
        // Latin-1 turns each of the 11 bytes into exactly one character, NUL included. That is the
        // reading both views are expected to use.
        const QString expected = QString::fromLatin1("Caf\xe9 \x00zone\xff", 11);
        QCOMPARE(f.rows(), QStringList({"05|" + expected + "|Active, not acknowledged"}));
        auto* window = f.main.findChild<frmDocument*>();
        QVERIFY(window != nullptr);
        // The window keeps the line end, while the summary's Text cell does not.
        QTRY_COMPARE(window->text(), expected + "\r\n");
    }

    // Each row places the main window differently, so the summary's chosen position is tested both
    // above and below a menu bar.
    void summaryOpensWhereItCoversNoMenu_data() {
        QTest::addColumn<QRect>("mainGeometry");  // empty: maximised
        QTest::newRow("maximised") << QRect();
        QTest::newRow("small, high on the screen") << QRect(40, 30, 420, 260);
        QTest::newRow("low on the screen") << QRect(60, 600, 700, 180);
    }

    void summaryOpensWhereItCoversNoMenu() {
        QFETCH(QRect, mainGeometry);
        AlarmFixture f;
        // The window is restored to normal before the geometry is set; otherwise a maximised
        // window would ignore it.
        if (!mainGeometry.isEmpty()) {
            f.main.showNormal();
            f.main.setGeometry(mainGeometry);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        f.main.subAlarmSummary();
        frmAlarms* window = f.main.alarmSummary();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The menu bar's rectangle is mapped to global coordinates so it can be compared with the
        // summary's frame geometry.
        const QRect menu(f.main.menuBar()->mapToGlobal(QPoint(0, 0)), f.main.menuBar()->size());
        QVERIFY2(!window->frameGeometry().intersects(menu),
                 qPrintable(QStringLiteral("summary %1,%2 %3x%4, menu bar %5,%6 %7x%8")
                                .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                                .arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height())));
        // The summary must also fit whole in the screen's available area, not merely avoid the
        // menu.
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    }

    // Silence stops only the tone. The alarm itself stays raised, and the next alarm from any unit
    // sounds the tone again.
    void silenceStopsTheToneUntilTheNextAlarm() {
        AlarmFixture f;
        f.receiveReply("03", "\x1b[1aGas\r\n");
        // Triggered by object name, as the Alarms menu would trigger it.
        f.main.findChild<QAction*>("SubSilence")->trigger();
        QVERIFY(!f.station.state.alarmBeep);
        // Unit 03 is still in alarm after the silence.
        QCOMPARE(f.station.state.unitAlarm[3], std::int16_t{1});
        // A new alarm from a different unit turns the tone back on.
        f.receiveReply("04", "\x1b[1aHeat\r\n");
        QVERIFY(f.station.state.alarmBeep);
    }

    // Whichever window stops the tone, the journal says so and which; a
    // window that closes while nothing sounds journals nothing.
    void everyWayOfStoppingTheToneIsJournalled_data() {
        // The alarm column chooses whether a tone is sounding before the window closes or Silence
        // is triggered. The journalled column is the exact text of the SILENCED lines expected,
        // each ending CR LF.
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("byClockDialog");
        QTest::addColumn<QString>("journalled");
        QTest::newRow("Alarms > Silence") << true << false << "2007-08-22 10:30:00 SILENCED line\r\n";
        QTest::newRow("Time / Date closed")
            << true << true << "2007-08-22 10:30:00 SILENCED line: Time / Date Set up closed\r\n";
        // The clock dialog closes with no tone sounding, so nothing is journalled and the expected
        // text is empty.
        QTest::newRow("Time / Date closed, no tone") << false << true << QString();
    }

    // Whichever way the tone is stopped, only the journal's SILENCED lines are compared, so other
    // events the station journals do not disturb the test.
    void everyWayOfStoppingTheToneIsJournalled() {
        QFETCH(bool, alarm);
        QFETCH(bool, byClockDialog);
        QFETCH(QString, journalled);
        AlarmFixture f;
        // An alarm is raised only in the rows that want a tone sounding.
        if (alarm) f.receiveReply("03", "\x1b[1aGas\r\n");
        if (byClockDialog) {
            f.main.findChild<QAction*>("SubSetTimeDate")->trigger();
            // close() returns true only when the close was accepted, so a refused close fails here
            // rather than at the journal check.
            QVERIFY(f.main.clockDialog()->close());
        } else {
            f.main.findChild<QAction*>("SubSilence")->trigger();
        }
        QVERIFY(!f.station.state.alarmBeep);
        // The test reads the day's file in the Events folder under the station's log folder.
        QFile file(QString::fromStdString((f.station.logFolder / "Events" / "2007-08-22.txt").string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString silenced;
        // Splitting on '\n' leaves each line's CR in place, so appending "\n" rebuilds the CR LF
        // ending the expected strings carry.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains(" SILENCED ")) silenced += QString::fromLatin1(line) + "\n";
        QCOMPARE(silenced, journalled);
    }

    // A port closed from the Setting Baudrate dialog shows in the summary as a station alarm, with
    // "Polling stopped" in the Unit column.
    void aPortClosedFromSettingBaudrateIsListedUntilPollingGoesOn() {
        AlarmFixture f;
        f.main.subAlarmSummary();
        QTRY_COMPARE(f.main.alarmPanel()->text(), QStringLiteral("No alarms"));
        const QString stopped = QStringLiteral(
            "Polling stopped|The port is closed: no unit is polled until a port is confirmed in Control > Setting "
            "Baudrate|");
        // Closed with its close box, the dialog leaves the port closed.
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        // A QPointer is used so the dialog's deletion after closing shows up as null instead of a
        // dangling pointer.
        QPointer<frmSetting> dialog = f.main.settingsDialog();
        dialog->close();
        // The test waits until the dialog object is gone, so the port state checked next is the
        // one it left.
        QTRY_VERIFY(dialog.isNull());
        // The stopped string ends at the State column's separator, so only the state part changes
        // between this check and the one after confirm.
        QCOMPARE(f.rows(), QStringList({stopped + "Active, not acknowledged"}));
        // One row active and unacknowledged gives this panel text and the red colour checked next.
        QTRY_COMPARE(f.main.alarmPanel()->text(), QStringLiteral("1 active, 1 to acknowledge"));
        QCOMPARE(f.main.alarmPanel()->palette().color(QPalette::Window), QColor(255, 0, 0));

        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        // Confirming reopens the port. The row is not removed: it turns Returned and stays until
        // it is acknowledged.
        f.main.settingsDialog()->confirm();
        QVERIFY(f.port.isOpen());
        QCOMPARE(f.rows(), QStringList({stopped + "Returned, not acknowledged"}));
    }

    // The polling panel is hidden until a window pauses polling. It names the window and the unit
    // picked in it.
    void theStatusBarSaysPollingIsPausedForWhichWindowAndUnit() {
        AlarmFixture f;
        QLabel* panel = f.main.pollingPanel();
        QVERIFY(panel->isHidden());
        f.main.findChild<QAction*>("SubRemoteKeyboard")->trigger();
        // With nothing picked yet, the unit shows as 00.
        QCOMPARE(panel->text(), QStringLiteral("Polling paused: Remote Keyboard, unit 00"));
        QVERIFY(!panel->isHidden());
        frmRemote* window = f.main.remoteKeyboard();
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a pick by
        // the operator would emit it.
        window->picker32()->setCurrentIndex(5);
        emit window->picker32()->activated(5);
        QCOMPARE(panel->text(), QStringLiteral("Polling paused: Remote Keyboard, unit 05"));
        // The close asks the operator to confirm. The fake dialogs answer yes, so close() returns
        // true and polling resumes.
        f.dialogs.answerYes = true;
        QVERIFY(window->close());
        QVERIFY(panel->isHidden());
    }

    // The site panel shows only once the outbox sets a text, and it sits to the right of the alarm
    // panel.
    void theSitePanelShowsTheSiteBusAfterTheOtherPanels() {
        AlarmFixture f;
        QLabel* panel = f.main.sitePanel();
        QVERIFY(panel->isHidden());  // no broker set: no panel
        f.outbox.setSitePanel("Site: no broker (3 waiting)");
        QCOMPARE(panel->text(), QStringLiteral("Site: no broker (3 waiting)"));
        QVERIFY(!panel->isHidden());
        f.outbox.setSitePanel("Site: connected");
        QCOMPARE(panel->text(), QStringLiteral("Site: connected"));
        // Polled, since panel visibility and positions only settle after the status bar lays
        // itself out.
        QTRY_VERIFY(f.main.alarmPanel()->isVisible() && panel->isVisible());
        QTRY_VERIFY(panel->x() > f.main.alarmPanel()->x());
    }

    // Tooltips are built when asked for. The status window's button and indicator then carry the
    // time of the unit's last answer, or say it never answered.
    void statusButtonsTellWhenTheUnitLastAnswered() {
        AlarmFixture f;
        // The fake clock is set before the reply, so the reply is stamped with this time.
        f.clock.time = {2007, 8, 22, 9, 34, 13};
        f.receiveReply("02", "\x15");
        StatusWindow* window = f.main.statusWindowOfRange();
        // A tooltip help event is sent straight to each widget; reading toolTip() afterwards shows
        // what the widget set in response.
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(window->button(2), &event);
        QCOMPARE(window->button(2)->toolTip(), QStringLiteral("Last answer 2007-08-22 09:34:13"));
        QApplication::sendEvent(window->indicator(6), &event);
        // Unit 6 never replied, so its indicator has no answer time to give.
        QCOMPARE(window->indicator(6)->toolTip(), QStringLiteral("No answer yet"));
    }

    // Checks every summary column for one unit that raised an alarm twice, then the indicator
    // tooltip, then forgetting the unit.
    void theSummaryAndTheTooltipsNameTheUnitCountTheTimesAndSayWhoAcknowledged() {
        AlarmFixture f;
        // A name is given to unit 7, and it appears in both the Name column and the tooltip.
        UnitNames names;
        names[7] = "Fire panel east";
        f.supervisor.setUnitNames(names);
        f.clock.time = {2007, 8, 22, 3, 17, 25};
        // Two alarm replies from unit 07 come three minutes apart, with a reply between them.
        // Count gives the number of times and the first time, while Time gives the latest.
        f.receiveReply("07", "\x1b[1aFire\r\n");
        f.receiveReply("07", "\x1b[0a\r\n");
        f.clock.time.minute = 20;
        f.receiveReply("07", "\x1b[1aFire again\r\n");
        // The acknowledgement is stamped with the clock as it stands, minute 20, which is the same
        // time as the second alarm.
        f.supervisor.acknowledge(RowKind::Alarm, 7, "ann");
        f.main.subAlarmSummary();
        frmAlarms* window = f.main.alarmSummary();
        window->refresh();
        const QTreeWidget* table = window->table();
        QStringList cells;
        // Every header label is paired with row 0's cell, so the expected list also fixes the
        // column order.
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->headerItem()->text(c) + "=" + table->topLevelItem(0)->text(c);
        QCOMPARE(cells, QStringList({"Unit=07", "Name=Fire panel east", "Time=2007-08-22 03:20:25",
                                     "Count=2 times since 2007-08-22 03:17:25", "State=Active, acknowledged",
                                     "Acknowledged by=ann at 2007-08-22 03:20:25", "Text=Fire again"}));

        StatusWindow* status = f.main.statusWindowOfRange();
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        // The indicator tooltip lists the unit and its name, when it went into alarm, and its last
        // answer, on separate lines.
        QApplication::sendEvent(status->indicator(7), &event);
        QCOMPARE(status->indicator(7)->toolTip(), QStringLiteral("07 Fire panel east\nIn alarm since 2007-08-22 03:20:25\n"
                                                                  "Last answer 2007-08-22 03:20:25"));

        // Gone for good, once the operator says so.
        f.dialogs.answerYes = true;
        // forgetUnit asks the operator first. With the fake dialogs answering yes, the unit's rows
        // go, and the supervisor no longer counts it as heard.
        emit window->forgetUnit(7);
        window->refresh();
        QCOMPARE(table->topLevelItemCount(), 0);
        QVERIFY(!f.supervisor.heard(7));
    }
};

QTEST_MAIN(AlarmsTest)
#include "tst_alarms.moc"
