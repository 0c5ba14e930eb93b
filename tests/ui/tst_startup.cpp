// Start-up, the settings dialog, the main window's load steps, its menus and
// the ways the program ends.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "link/port_setup.h"
#include "platform/settings.h"
#include "station_fixture.h"
#include "ui/frm_document.h"
#include "ui/frm_status.h"
#include "ui/twips.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// The main window's place and size as a test's data row has them in [Settings].
void storeMainGeometry(const QVariantMap& stored) {
    const auto store = openSettingsStore();
    store->beginGroup(QStringLiteral("Settings"));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) store->setValue(it.key(), it.value());
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test function, so clearing here keeps one test's stored
    // geometry or port device from reaching the next.
    void init() {
        // Each test sees an empty settings store of its own.
        openSettingsStore()->clear();
    }

    // The fields are first set away from what the load leaves, so each reset below can be seen.
    // Before start, range64 is false, the counter is 7, and unit 3 has a pending line and an
    // alarm.
    void settingsDialogIsFirstAndLoadsTheMainWindowHidden() {
        StationFixture f;
        f.station.state.range64 = false;
        f.station.state.pollCounter = 7;
        f.station.state.unitPending[3] = "left over";
        f.station.state.unitAlarm[3] = 1;
        // Building the fixture does not run the load; only start does.
        QVERIFY(!f.main.isLoaded());

        // start shows the settings dialog first and loads the main window without showing it. The
        // main window stays hidden until a port is confirmed.
        f.main.start();
        frmSetting* dialog = f.main.settingsDialog();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QVERIFY(!f.main.isVisible());
        QVERIFY(f.main.isLoaded());

        const SessionState& s = f.station.state;
        // The main window's load ran, then the port selection stopped polling again.
        QVERIFY(s.range64);
        // The counter returns to zero, and the poll address goes back to the first unit, "00".
        QCOMPARE(s.pollCounter, 0);
        QCOMPARE(s.pollAddress, std::string("00"));
        QVERIFY(s.unitPending[3].empty());
        QCOMPARE(s.unitAlarm[3], 0);
        QCOMPARE(s.logDate, std::string("08-22-2007"));
        // The load creates the day's folder under the fixture's log root, inside Logfiles, named
        // like logDate.
        QVERIFY(QDir(f.logRoot.path() + "/Logfiles/08-22-2007").exists());
        // The timer is disabled but already holds the poll interval, so confirming a port only
        // needs to enable it.
        QVERIFY(!f.pollTimer.enabled);
        QCOMPARE(f.pollTimer.interval, kPollIntervalMs);
        QVERIFY(!f.port.isOpen());
        QCOMPARE(s.portNumber, 1);
        QCOMPARE(s.baudText, std::string("19200"));
        QVERIFY(!s.legacyOs);
        QVERIFY(!s.settingsConfirmed);

        // Panels 3 and 4 follow the real clock, so only their shape is checked: two-digit fields
        // and a four-digit year, then hh:mm:ss.
        QCOMPARE(f.main.statusPanel(1)->text(), QStringLiteral("Status"));
        QCOMPARE(f.main.statusPanel(2)->text(), QStringLiteral(" Not Connect "));
        QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d{4}$").match(f.main.statusPanel(3)->text()).hasMatch());
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(f.main.statusPanel(4)->text()).hasMatch());
    }

    // Closing the port before start only updates panel 2. The session's reset and the log folder
    // wait until start runs.
    void onlyTheSettingsDialogStartsTheSession() {
        StationFixture f;
        f.station.state.unitPending[3] = "left over";
        // A port closed before the dialog shows on the panel and starts nothing.
        f.main.post([](EngineParts& engine) { closePort(engine.station); });
        // The unit's unfinished line survives and polling stays off, so the closed port reset
        // nothing.
        QCOMPARE(f.main.statusPanel(2)->text(), QString::fromLatin1(kNotConnectText));
        QCOMPARE(f.station.state.unitPending[3], std::string("left over"));
        QVERIFY(!f.pollTimer.enabled);

        f.main.start();
        QVERIFY(f.station.state.unitPending[3].empty());
        QCOMPARE(f.station.state.logDate, std::string("08-22-2007"));
    }

    void settingsDialogCaptionsEntriesAndDefaults() {
        StationFixture f;
        f.main.start();
        frmSetting* d = f.main.settingsDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Corvanta Setting"));
        // The dialog offers no maximise button.
        QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(d->findChild<QLabel*>() != nullptr);
        QCOMPARE(d->findChild<QLabel*>()->text(), QStringLiteral("Please Select Comport"));
        // Sixteen entries, one per port.
        QCOMPARE(d->comboSelect()->count(), 16);
        // Each entry must begin with "ComN 19200,n,8,1", where N is its index plus one. The check
        // uses startsWith because the port's device follows in brackets, as the next test shows.
        for (int i = 0; i < 16; ++i)
            QVERIFY2(d->comboSelect()->itemText(i).startsWith(QStringLiteral("Com%1 19200,n,8,1").arg(i + 1)),
                     qPrintable(d->comboSelect()->itemText(i)));
        // The defaults are index 0 (Com1), the 00 - 31 range and the second OS option.
        QCOMPARE(d->comboSelect()->currentIndex(), 0);

        // Group box titles are sorted before the comparison because the order of findChildren is
        // not part of the contract. The titles are compared exactly as the dialog spells them.
        QStringList frames;
        for (auto* box : d->findChildren<QGroupBox*>()) frames << box->title();
        frames.sort();
        QCOMPARE(frames, QStringList({"Adress", "OS Select"}));
        QCOMPARE(d->option32()->text(), QStringLiteral("Address 00 - 31"));
        QCOMPARE(d->option64()->text(), QStringLiteral("Address 00 - 63"));
        QCOMPARE(d->opOS(0)->text(), QStringLiteral("Windows 98/Me"));
        QCOMPARE(d->opOS(1)->text(), QStringLiteral("Windows Xp"));
        QVERIFY(d->option32()->isChecked());
        QVERIFY(!d->option64()->isChecked());
        QVERIFY(d->opOS(1)->isChecked());
        QCOMPARE(d->okButton()->text(), QStringLiteral("OK"));
        // As the default button of a dialog, OK is what Enter triggers.
        // enterConfirmsWithTheDefaults relies on this.
        QVERIFY(d->okButton()->isDefault());
    }

    // Which device each port is, as the settings file has it when the dialog shows.
    void settingsDialogShowsTheDeviceBesideEachPort() {
        // The device is stored and synced before the fixture exists, so the dialog's first read
        // already sees Com2 mapped to it.
        const auto store = openSettingsStore();
        store->setValue(QStringLiteral("Ports/Com2"), QStringLiteral("/dev/ttyUSB0"));
        store->sync();
        StationFixture f;
        f.main.start();
        QComboBox* ports = f.main.settingsDialog()->comboSelect();
        // A port with no stored device shows /dev/ttyS with its index: Com1 gives ttyS0 and Com16
        // gives ttyS15.
        QCOMPARE(ports->itemText(0), QStringLiteral("Com1 19200,n,8,1  (/dev/ttyS0)"));
        QCOMPARE(ports->itemText(1), QStringLiteral("Com2 19200,n,8,1  (/dev/ttyUSB0)"));
        QCOMPARE(ports->itemText(15), QStringLiteral("Com16 19200,n,8,1  (/dev/ttyS15)"));

        f.main.settingsDialog()->confirm();
        // Com1's device changes after the dialog was built. The next Setting Baudrate shows the
        // new device, so the list is re-read on each show while the selection stays at index 0.
        store->setValue(QStringLiteral("Ports/Com1"), QStringLiteral("/tmp/corvanta-com1"));
        store->sync();
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        QCOMPARE(ports->itemText(0), QStringLiteral("Com1 19200,n,8,1  (/tmp/corvanta-com1)"));
        QCOMPARE(ports->currentIndex(), 0);
    }

    void enterConfirmsWithTheDefaults() {
        StationFixture f;
        f.main.start();
        frmSetting* d = f.main.settingsDialog();
        // Return on the dialog confirms with nothing changed: Com1 at 19200,n,8,1, the 32 range,
        // and polling enabled.
        QTest::keyClick(d, Qt::Key_Return);

        QCOMPARE(f.lastOpenedPort(), 1);
        QCOMPARE(f.lastOpenedSettings(), std::string("19200,n,8,1"));
        QVERIFY(f.pollTimer.enabled);
        QVERIFY(!f.station.state.range64);
        QVERIFY(f.station.state.settingsConfirmed);
        // Panel 2 has the form "Com N : settings " with a trailing space.
        QCOMPARE(f.main.statusPanel(2)->text(), QStringLiteral("Com 1 : 19200,n,8,1 "));
        QVERIFY(f.main.isVisible());
        QVERIFY(f.main.isMaximized());
        QVERIFY(!d->isVisible());
    }

    void operatorChoicesReachTheSession() {
        StationFixture f;
        f.main.start();
        frmSetting* d = f.main.settingsDialog();
        // Changing the combo updates the session at once, before OK. Index 15 becomes port 16.
        d->comboSelect()->setCurrentIndex(15);
        QCOMPARE(f.station.state.portNumber, 16);
        // The OS radio buttons set legacyOs live, in both directions. It is set back to the first
        // option before confirming, so the confirmed value is true.
        d->opOS(0)->setChecked(true);
        QVERIFY(f.station.state.legacyOs);
        d->opOS(1)->setChecked(true);
        QVERIFY(!f.station.state.legacyOs);
        d->opOS(0)->setChecked(true);
        d->option64()->setChecked(true);
        d->confirm();
        QCOMPARE(f.lastOpenedPort(), 16);
        QVERIFY(f.station.state.range64);
        QVERIFY(f.station.state.legacyOs);
        QCOMPARE(f.main.statusPanel(2)->text(), QStringLiteral("Com 16 : 19200,n,8,1 "));
    }

    void portThatFailsLeavesTheDialogForAnotherChoice() {
        StationFixture f;
        f.main.start();
        frmSetting* d = f.main.settingsDialog();
        // With openError set, the fake port's next open fails. The message box is recorded as
        // "title|text".
        f.port.openError = "Access denied";
        d->comboSelect()->setCurrentIndex(2);
        d->confirm();
        QCOMPARE(f.dialogs.messages, QStringList({"Corvanta|Access denied"}));
        QVERIFY(f.station.state.portOpenFailed);
        // After a failed open, the dialog stays up, the main window stays hidden and nothing
        // counts as confirmed.
        QVERIFY(d->isVisible());
        QVERIFY(!f.main.isVisible());
        QVERIFY(!f.station.state.settingsConfirmed);
        QCOMPARE(f.main.statusPanel(2)->text(), QStringLiteral(" Not Connect "));

        // With the error cleared, the same dialog confirms index 1, which is port 2.
        f.port.openError.clear();
        d->comboSelect()->setCurrentIndex(1);
        d->confirm();
        QCOMPARE(f.lastOpenedPort(), 2);
        QVERIFY(f.main.isVisible());
        QVERIFY(!d->isVisible());
    }

    void closingTheDialogBeforeConfirmingEndsTheProgram() {
        StationFixture f;
        f.main.start();
        // Closing before any confirmation ends the program once.
        f.main.settingsDialog()->close();
        QCOMPARE(f.endProgramCalls, 1);
    }

    void escapeActsAsTheCloseBox() {
        StationFixture f;
        f.main.start();
        // Escape on the dialog takes the close path, so it also ends the program.
        QTest::keyClick(f.main.settingsDialog(), Qt::Key_Escape);
        QCOMPARE(f.endProgramCalls, 1);
    }

    void settingBaudrateKeepsTheLastChoicesAndStopsThePort() {
        StationFixture f;
        f.main.start();
        frmSetting* d = f.main.settingsDialog();
        d->comboSelect()->setCurrentIndex(3);
        d->option64()->setChecked(true);
        d->opOS(0)->setChecked(true);
        d->confirm();
        QVERIFY(f.port.isOpen());

        // Control > Setting Baudrate shows the same dialog object again and closes the port. The
        // poll timer stays enabled.
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        QCOMPARE(f.main.settingsDialog(), d);  // shown again, not loaded afresh
        QVERIFY(d->isVisible());
        QVERIFY(!f.port.isOpen());
        QVERIFY(f.pollTimer.enabled);  // polls run against the closed port until OK
        QCOMPARE(d->comboSelect()->currentIndex(), 3);
        QVERIFY(d->option64()->isChecked());
        QVERIFY(d->opOS(0)->isChecked());
        QCOMPARE(f.main.statusPanel(2)->text(), QString::fromLatin1(kNotConnectText));

        // Closing it now keeps the program, and the port, as they are.
        d->close();
        QCOMPARE(f.endProgramCalls, 0);
        QVERIFY(!f.port.isOpen());
        // The dialog goes away only after events are processed, so QTRY_VERIFY polls until the
        // pointer is null.
        QTRY_VERIFY(f.main.settingsDialog() == nullptr);

        // The next show loads it afresh with the defaults; the session
        // started once, and a unit's unfinished line is still there.
        f.station.state.unitPending[3] = "unfinished";
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        d = f.main.settingsDialog();
        // A fresh dialog carries none of the earlier choices: index 0 and the 32 range again.
        QCOMPARE(d->comboSelect()->currentIndex(), 0);
        QVERIFY(d->option32()->isChecked());
        // settingsConfirmed clears with the new dialog, but the session is not reset, so the
        // unit's pending line stays.
        QVERIFY(!f.station.state.settingsConfirmed);
        QCOMPARE(f.station.state.unitPending[3], std::string("unfinished"));
    }

    // Each OK after Control > Setting Baudrate closes the dialog once the port
    // is open, clicked with the mouse or given by Enter, however often.
    void everyOkAfterSettingBaudrateClosesTheDialog_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("mouse") << true;
        QTest::newRow("Enter") << false;
    }
    void everyOkAfterSettingBaudrateClosesTheDialog() {
        QFETCH(bool, byMouse);
        StationFixture f;
        f.main.start();
        frmSetting* d = f.main.settingsDialog();
        // Both rows use the same sequence of presses; only the way OK is pressed differs.
        const auto pressOk = [&] {
            if (byMouse) {
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            } else {
                QTest::keyClick(d, Qt::Key_Return);
            }
        };
        pressOk();
        QVERIFY(!d->isVisible());
        // Attempt n picks index n, so the opened port is n + 1. Attempt 3, for example, opens
        // Com4.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
            QVERIFY(d->isVisible());
            d->comboSelect()->setCurrentIndex(attempt);
            pressOk();
            QCOMPARE(f.lastOpenedPort(), attempt + 1);
            QVERIFY2(!d->isVisible(), qPrintable(QStringLiteral("attempt %1").arg(attempt)));
            QVERIFY(f.main.isVisible());
        }
        // A port that cannot be opened keeps it up, and the next OK closes it.
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        // The error is set after the dialog shows, so only this OK fails and the dialog must stay
        // up.
        f.port.openError = "Access denied";
        pressOk();
        QVERIFY(d->isVisible());
        f.port.openError.clear();
        pressOk();
        QVERIFY(!d->isVisible());
    }

    // The open status window follows a change of range made in the dialog:
    // the window of the new range in its place, never two.
    void theStatusWindowFollowsARangeChange_data() {
        QTest::addColumn<bool>("to64");
        QTest::newRow("00-31 to 00-63") << true;
        QTest::newRow("00-63 to 00-31") << false;
    }
    void theStatusWindowFollowsARangeChange() {
        QFETCH(bool, to64);
        StationFixture f;
        // The session starts in the opposite range, so each row switches once. The "00-31 to
        // 00-63" row starts in the 32 range.
        f.startAndConfirm(/*range64=*/!to64);
        f.main.findChild<QAction*>("SubViewStatus")->trigger();
        // statusWindow takes the range, where true means the 64-unit window.
        QVERIFY(f.main.statusWindow(!to64)->isVisible());

        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        frmSetting* d = f.main.settingsDialog();
        (to64 ? d->option64() : d->option32())->setChecked(true);
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        QVERIFY(!d->isVisible());
        // The old range's window is removed through the event loop, hence QTRY_VERIFY.
        QTRY_VERIFY(f.main.statusWindow(!to64) == nullptr);
        StatusWindow* w = f.main.statusWindow(to64);
        QVERIFY(w != nullptr);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), to64 ? QStringLiteral("Status 64 Unit") : QStringLiteral("Status 32 Unit"));
        // Button labels differ by range: "Add 05" in the 64-unit window, "Add05" in the 32-unit
        // one.
        QCOMPARE(w->button(5)->text(), to64 ? QStringLiteral("Add 05") : QStringLiteral("Add05"));

        f.main.findChild<QAction*>("SubViewStatus")->trigger();
        int shown = 0;
        // A bool adds as 0 or 1, and qobject_cast gives null for any other top-level widget, so
        // this counts only visible status windows.
        for (QWidget* top : QApplication::topLevelWidgets()) shown += top->isVisible() && qobject_cast<StatusWindow*>(top);
        QCOMPARE(shown, 1);
    }

    // Choosing another port in the dialog and confirming it is a change of
    // port for the journal, not polling stopped; closing the dialog instead
    // leaves polling stopped, and that is a row.
    void aPortChangedInTheDialogRaisesNoRow() {
        StationFixture f;
        // The device is set before start so the journal can name the old port's device.
        f.port.device = "/dev/ttyUSB0";
        f.startAndConfirm();
        // Counts the supervisor's PollingStopped rows, which the port change must not add.
        const auto stoppedRows = [&f] {
            int rows = 0;
            f.supervisor.forEachRow([&rows](const SummaryRow& row) { rows += row.kind == RowKind::PollingStopped; });
            return rows;
        };
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        frmSetting* d = f.main.settingsDialog();
        // Moving to index 2 and back to 1 shows that only the confirmed choice is journalled.
        d->comboSelect()->setCurrentIndex(2);
        d->comboSelect()->setCurrentIndex(1);
        // The fake port reports the new device for the port that is now opened.
        f.port.device = "/dev/ttyS1";
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        QVERIFY(f.port.isOpen());
        QCOMPARE(stoppedRows(), 0);
        QFile journalFile(QString::fromStdString((f.station.logFolder / "Events" / "2007-08-22.txt").string()));
        QVERIFY(journalFile.open(QIODevice::ReadOnly));
        const std::string journal = journalFile.readAll().toStdString();
        // Journal lines end with CR LF and name both ports with their devices.
        QVERIFY2(journal.find("PORT-CHANGED line: Com 1 (/dev/ttyUSB0) -> Com 2 (/dev/ttyS1)\r\n") != std::string::npos,
                 journal.c_str());
        QVERIFY2(journal.find("POLLING-STOPPED") == std::string::npos, journal.c_str());

        // Showing the dialog again closes the port but adds no row. Closing the dialog without OK
        // adds one.
        f.main.findChild<QAction*>("SubSettingBaudrate")->trigger();
        QCOMPARE(stoppedRows(), 0);
        d->close();
        QCOMPARE(stoppedRows(), 1);
    }

    void mainWindowGeometryFromTheSettingsStore_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QRect>("expected");
        // Twips become pixels at 15 to one, rounded to the nearest. The 1000-twip defaults give 67
        // pixels and 6500 gives 433.
        const QRect defaults(twipsToPixels(1000), twipsToPixels(1000), twipsToPixels(6500),
                             twipsToPixels(6500));
        QTest::newRow("none stored") << QVariantMap{} << defaults;
        // 1500, 300, 9000 and 7500 twips give 100, 20, 600 and 500 pixels.
        QTest::newRow("all stored")
            << QVariantMap{{"MainLeft", "1500"}, {"MainTop", "300"}, {"MainWidth", "9000"}, {"MainHeight", "7500"}}
            << QRect(100, 20, 600, 500);
        // A width that is not a number, and a top that is not stored, each fall back to their own
        // default. The other fields keep their stored values.
        QTest::newRow("width not a number")
            << QVariantMap{{"MainLeft", "1500"}, {"MainWidth", "wide"}, {"MainHeight", "7500"}}
            << QRect(100, defaults.y(), defaults.width(), 500);
    }

    void mainWindowGeometryFromTheSettingsStore() {
        QFETCH(QVariantMap, stored);
        QFETCH(QRect, expected);
        storeMainGeometry(stored);
        // The store file's modification time is taken before start, to show the load only reads
        // the geometry.
        const QString file = openSettingsStore()->fileName();
        const QDateTime before = QFileInfo(file).lastModified();

        StationFixture f;
        f.main.start();
        QCOMPARE(f.main.geometry(), expected);
        QVERIFY(f.station.state.logDate == "08-22-2007");  // the load went on
        f.main.settingsDialog()->confirm();
        // The window is moved and events are processed, so a save on move or on confirm would have
        // changed the file.
        f.main.move(5, 5);
        QCoreApplication::processEvents();
        // Read, never written.
        QCOMPARE(QFileInfo(file).lastModified(), before);
    }

    void portErrorBoxAppearsOverTheSettingsDialog() {
        StationFixture f;
        f.main.start();
        QVERIFY(!f.main.isVisible());
        // A real dialog helper parented to the main window, not the fixture's recording one.
        QtOperatorDialogs dialogs(&f.main);
        QWidget* over = nullptr;
        // showMessage blocks in the box's own event loop. A zero-delay timer fires inside that
        // loop, notes the box's parent and closes the box, so showMessage returns.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            // If no modal box is up, over stays null and the comparison fails.
            if (box == nullptr) return;
            over = box->parentWidget();
            box->close();
        });
        dialogs.showMessage(QStringLiteral("Corvanta"), QStringLiteral("Com 1 cannot be opened"));
        // With the main window hidden, the box is placed over the settings dialog instead.
        QCOMPARE(over, static_cast<QWidget*>(f.main.settingsDialog()));
    }

    void storedGeometryIsClampedToTheScreen_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("fullWidth");
        // 650000 twips is about 43333 pixels, wider than any screen, so the window must span the
        // available width.
        QTest::newRow("width 650000") << QVariantMap{{"MainWidth", "650000"}} << true;
        QTest::newRow("width 2000000000") << QVariantMap{{"MainWidth", "2000000000"}} << true;
        QTest::newRow("left 30000") << QVariantMap{{"MainLeft", "30000"}} << false;
        // The top is the int minimum, so converting and clamping must not overflow.
        QTest::newRow("left and top far negative")
            << QVariantMap{{"MainLeft", "-30000"}, {"MainTop", "-2147483648"}} << false;
        QTest::newRow("all at the int limit")
            << QVariantMap{{"MainLeft", "2147483647"}, {"MainTop", "2147483647"},
                           {"MainWidth", "2147483647"}, {"MainHeight", "2147483647"}} << true;
        // Zero and negative sizes must still give a window at least one pixel each way.
        QTest::newRow("width and height zero or negative")
            << QVariantMap{{"MainWidth", "0"}, {"MainHeight", "-6500"}} << false;
    }

    void storedGeometryIsClampedToTheScreen() {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, fullWidth);
        storeMainGeometry(stored);
        StationFixture f;
        f.main.start();
        // The available geometry leaves out the desktop's panels, so the window must fit inside
        // what remains.
        const QRect area = f.main.screen()->availableGeometry();
        QVERIFY2(area.contains(f.main.geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(f.main.x()).arg(f.main.y()).arg(f.main.width()).arg(f.main.height())));
        QVERIFY(f.main.width() >= 1 && f.main.height() >= 1);
        // As wide as the screen less the window's frame.
        if (fullWidth) QVERIFY2(f.main.width() > area.width() - 20, qPrintable(QString::number(f.main.width())));
    }

    // Restored from its first, maximised show, the window takes the stored
    // place and size: its whole title bar stays on the screen, and it is
    // never so small that the status panels run into one another.
    void storedGeometryKeepsTheTitleBarAndThePanels_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::newRow("top far above") << QVariantMap{{"MainTop", "-99999"}};
        QTest::newRow("width zero") << QVariantMap{{"MainWidth", "0"}};
        QTest::newRow("left far off, tiny")
            << QVariantMap{{"MainLeft", "-99999"}, {"MainWidth", "15"}, {"MainHeight", "15"}};
        QTest::newRow("right and bottom far off")
            << QVariantMap{{"MainLeft", "99999"}, {"MainTop", "99999"}};
        QTest::newRow("top at the screen's edge") << QVariantMap{{"MainTop", "0"}, {"MainLeft", "0"}};
    }

    void storedGeometryKeepsTheTitleBarAndThePanels() {
        QFETCH(QVariantMap, stored);
        storeMainGeometry(stored);
        StationFixture f;
        // Where the window system tells the frame before the window shows,
        // the place the load gives it already holds the whole frame.
        f.main.winId();
        f.main.start();
        const QRect area = f.main.screen()->availableGeometry();
        QVERIFY2(area.contains(f.main.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(f.main.frameGeometry().x()).arg(f.main.frameGeometry().y())));
        f.main.settingsDialog()->confirm();
        f.receiveReply("03", "\x1b[1aGas detected\r\n");  // the alarm panel shows too
        // The window must be exposed before showNormal, or restoring from maximised has nothing to
        // act on.
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        f.main.showNormal();
        QTRY_VERIFY(!f.main.isMaximized());
        QTest::qWait(150);  // the alarm panel's gathered update
        const QRect frame = f.main.frameGeometry();
        const QString where = QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
        // The title bar: the frame above the client area, from edge to edge.
        QVERIFY2(area.contains(QRect(frame.topLeft(), QSize(frame.width(), f.main.geometry().y() - frame.y() + 1))),
                 qPrintable(where));

        QList<QWidget*> panels;
        for (QLabel* label : f.main.statusBar()->findChildren<QLabel*>())
            if (label->isVisible()) panels.append(label);
        // Five visible labels are expected here, including the alarm panel that the reply above
        // made visible.
        QCOMPARE(panels.size(), 5);
        for (QWidget* panel : panels) {
            QVERIFY2(f.main.statusBar()->rect().contains(panel->geometry()), qPrintable(panel->objectName() + " " + where));
            // Each panel must be at least as wide as its size hint, and no two panels may overlap.
            QVERIFY2(panel->width() >= panel->sizeHint().width(), qPrintable(panel->objectName() + " " + where));
            for (QWidget* other : panels)
                if (other != panel)
                    QVERIFY2(!panel->geometry().intersects(other->geometry()),
                             qPrintable(panel->objectName() + " / " + other->objectName() + " " + where));
        }
    }

    void twipsConversionCoversTheIntRange() {
        // Both asserts are compile-time, so the conversion is constexpr and handles the int
        // extremes without overflow. 2147483647 / 15 is about 143165576.47, and the minimum gives
        // about -143165576.53, rounding to -143165577.
        static_assert(twipsToPixels(2147483647) == 143165576);
        static_assert(twipsToPixels(-2147483647 - 1) == -143165577);
        // The same rounding to nearest: 6500/15 ≈ 433.33 gives 433, -7/15 ≈ -0.47 gives 0, and
        // -8/15 ≈ -0.53 gives -1.
        QCOMPARE(twipsToPixels(6500), 433);
        QCOMPARE(twipsToPixels(-7), 0);
        QCOMPARE(twipsToPixels(-8), -1);
    }

    void menusAsTheOperatorSeesThem() {
        StationFixture f;
        QStringList seen;
        // Builds each menu as "Title: item, item", with separators as "-" and any shortcut in
        // brackets. One comparison then covers order, text and keys.
        for (QAction* menuAction : f.main.menuBar()->actions()) {
            QStringList items;
            for (QAction* item : menuAction->menu()->actions()) {
                QString entry = item->isSeparator() ? "-" : item->text();
                if (!item->shortcut().isEmpty()) entry += " [" + item->shortcut().toString() + "]";
                items << entry;
            }
            seen << menuAction->text() + ": " + items.join(", ");
        }
        // Texts are compared exactly, ampersands and trailing spaces included.
        QCOMPARE(seen, QStringList({
            "&File: &Open..., &Print..., -, E&xit",
            "&Edit: Cu&t [Ctrl+X], &Copy [Ctrl+C], &Paste [Ctrl+P]",
            "Con&trol: Vie&w Status, &Setting Baudrate, Set Time / Date, &Remote Keyborad",
            "&Windows: &Cascade, Tile &Horizontal, Tile &Vertical",
            "&Alarms: Alarm &Summary, &Acknowledge All, S&ilence, &History...",
            "&Help: &About ",
        }));
        // No action anywhere in the window may take Ctrl+V; Paste is listed on Ctrl+P.
        for (QAction* action : f.main.findChildren<QAction*>())
            QVERIFY2(action->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_V), qPrintable(action->text()));
        QCOMPARE(f.main.windowTitle(), QStringLiteral("Corvanta Application"));
    }

    void aboutWindow() {
        StationFixture f;
        f.startAndConfirm();
        f.main.findChild<QAction*>("SubAbout")->trigger();
        // The about window is looked up by its object name among the main window's children.
        QWidget* about = f.main.findChild<QWidget*>("frmLogo");
        QVERIFY(about != nullptr);
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("Corvanta V2.3"));
        QStringList texts;
        for (auto* label : about->findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains("Corvanta Monitor Version 2.0b"));
        about->close();
        // Closing removes it after events run, so a later About builds a new one.
        QTRY_VERIFY(f.main.findChild<QWidget*>("frmLogo") == nullptr);
    }

    void exitAsksNothing() {
        StationFixture f;
        f.startAndConfirm();
        // File > Exit ends at once, without asking a question.
        f.main.findChild<QAction*>("SubExit")->trigger();
        QCOMPARE(f.endProgramCalls, 1);
        QVERIFY(f.dialogs.questions.isEmpty());
    }

    void closingTheMainWindowAsksFirst_data() {
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("No keeps running") << false;
        QTest::newRow("Yes ends") << true;
    }

    void closingTheMainWindowAsksFirst() {
        QFETCH(bool, answerYes);
        StationFixture f;
        // The session is confirmed in the 64-unit range.
        f.startAndConfirm(true);
        f.main.showStatusWindow();
        StatusWindow* status = f.main.statusWindow(true);
        // Clicking units 5 and 9 opens a document window for each, hence two documents.
        status->button(5)->click();
        status->button(9)->click();
        QCOMPARE(f.main.documents().size(), 2);
        f.dialogs.answerYes = answerYes;

        // QWidget::close returns whether the close was accepted. Here that follows the answer.
        const bool closed = f.main.close();

        // The question is asked exactly once, recorded as "title|text".
        QCOMPARE(f.dialogs.questions, QStringList({"Corvanta|Do you want to exit ? "}));
        // The children were closed first, giving their units back, either way.
        QCOMPARE(f.main.documents().size(), 0);
        QCOMPARE(f.station.state.unitWindowOpen[5], 0);
        QCOMPARE(f.station.state.unitWindowOpen[9], 0);
        // The units' buttons are enabled again once their windows are gone.
        QVERIFY(status->button(5)->isEnabled());
        QVERIFY(status->button(9)->isEnabled());
        QCOMPARE(closed, answerYes);
        QCOMPARE(f.endProgramCalls, answerYes ? 1 : 0);
        // After No, the session carries on as before: the window is shown, the port is open and
        // polling is on.
        if (!answerYes) {
            QVERIFY(f.main.isVisible());
            QVERIFY(f.port.isOpen());
            QVERIFY(f.pollTimer.enabled);
        }
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test, with init
// before each.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
