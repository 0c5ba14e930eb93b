// The Remote Keyboard and the clock dialog: their layout, what they show of
// the core's models, and the operator's actions they forward.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "clock/clock_dialog.h"
#include "station_fixture.h"
#include "ui/frm_remote.h"
#include "ui/frm_set_td.h"
#include "ui/picker.h"
#include "ui/twips.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// Each byte is fed on its own and followed by a receive event, so the parser has to work with
// input that arrives one byte at a time.
void receive(StationFixture& f, const std::string& bytes) {
    for (char c : bytes) {
        f.port.feed(std::string_view(&c, 1));
        onCommEvent(f.station, CommReceive);
    }
}

// Completion is reported until the transmit queue is empty. The call after the loop reports one
// more completion even when the queue was already empty, as for a frame that was under way.
void drain(StationFixture& f) {
    while (!f.station.state.transmitter.txQueue.empty()) onCommEvent(f.station, CommSendComplete);
    onCommEvent(f.station, CommSendComplete);
}

// The window comes from the main window after the menu action is triggered. A later opening may
// return the same object.
frmRemote* openRemote(StationFixture& f) {
    f.main.findChild<QAction*>("SubRemoteKeyboard")->trigger();
    return f.main.remoteKeyboard();
}

frmSetTD* openClock(StationFixture& f) {
    f.main.findChild<QAction*>("SubSetTimeDate")->trigger();
    return f.main.clockDialog();
}

// The operator types text into a picker's edit area and presses Enter.
void typeInto(Picker* picker, const QString& text) {
    // Selecting everything first makes the typed text replace the entry instead of adding to it.
    picker->lineEdit()->selectAll();
    QTest::keyClicks(picker->lineEdit(), text);
    QTest::keyClick(picker, Qt::Key_Return);
}

QRect twips(int left, int top, int width, int height) { return twipsRect(left, top, width, height); }

// The engine's thread busy elsewhere: the operator's commands wait until
// run(), while the windows go on taking what the engine reports.
class HeldLink final : public StationLink {
public:
    // Installs itself as the main window's link for its lifetime. The destructor puts the
    // fixture's own link back.
    explicit HeldLink(StationFixture& f) : f_(f) { f_.main.setLink(*this, f_.clock, f_.station.logFolder); }
    ~HeldLink() override { f_.main.setLink(f_.link, f_.clock, f_.station.logFolder); }
    void post(EngineCommand command) override { held_.push_back(std::move(command)); }
    StationChanges takeChanges() override { return f_.link.takeChanges(); }
    void forgetShownColours() override { f_.link.forgetShownColours(); }
    // The held list is swapped out before anything is forwarded, so held_ is empty afterwards and
    // the commands reach the real link in the order they were posted.
    void run() {
        std::vector<EngineCommand> commands;
        commands.swap(held_);
        for (EngineCommand& command : commands) f_.link.post(std::move(command));
    }

private:
    StationFixture& f_;
    std::vector<EngineCommand> held_;
};

}  // namespace

class ExclusiveWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void remoteKeyboardLayout() {
        StationFixture f;
        f.startAndConfirm(/*range64=*/true);
        frmRemote* window = openRemote(f);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Remote Keyboard"));
        QCOMPARE(window->size(), twipsSize(10410, 5730));
        // A minimum size equal to the maximum size means the window cannot be resized.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        // No parent makes it a top-level window of its own.
        QVERIFY(window->parent() == nullptr);

        const QStringList captions = {"Programming", "Up", "Down", "Enter", "Reset", "Erase character",
                                      "Save String input"};
        // Key positions are given in twips. Every key is 2000 by 375 twips.
        const QList<QPoint> places = {{240, 4200}, {240, 4680}, {2400, 4680}, {4560, 4680},
                                      {4560, 5160}, {240, 5160}, {2400, 5160}};
        for (int k = 0; k < 7; ++k) {
            QCOMPARE(window->key(k)->text(), captions[k]);
            QCOMPARE(window->key(k)->geometry(), twips(places[k].x(), places[k].y(), 2000, 375));
            // Before a session begins, only the Programming key is enabled.
            QCOMPARE(window->key(k)->isEnabled(), k == 0);
        }
        // Cell 0 of row 1 and cell 40 of row 11, in the window's own coordinates.
        const QPoint gridAt = window->grid()->pos();
        // From these two cells the grid pitch follows: (9960 - 360) / 40 = 240 twips per column
        // and (3720 - 120) / 10 = 360 twips per row. Each cell is 225 by 345 twips.
        QCOMPARE(RemoteGrid::cellRect(1, 0).translated(gridAt), twips(360, 120, 225, 345));
        QCOMPARE(RemoteGrid::cellRect(11, 40).translated(gridAt), twips(9960, 3720, 225, 345));

        QVERIFY(window->picker64()->isVisible());
        QVERIFY(!window->picker32()->isVisible());
        // With the 64-unit range there are 64 entries, Address 00 to Address 63.
        QCOMPARE(window->picker64()->count(), 64);
        QCOMPARE(window->picker64()->itemText(63), QStringLiteral("Address 63"));
        QCOMPARE(window->picker64()->currentText(), QStringLiteral("Address 00"));
        QCOMPARE(window->picker64()->geometry(), twips(8280, 4320, 1215, 315));
    }

    void remoteKeyboardOffersTheRangeOf32() {
        StationFixture f;
        // Confirming without the 64 range shows the 32-entry picker instead.
        f.startAndConfirm(/*range64=*/false);
        frmRemote* window = openRemote(f);
        QVERIFY(window->picker32()->isVisible());
        QVERIFY(!window->picker64()->isVisible());
        QCOMPARE(window->picker32()->count(), 32);
    }

    void keysAddressesAndTheScreenThroughTheWindow() {
        StationFixture f;
        f.startAndConfirm(true);
        frmRemote* window = openRemote(f);
        drain(f);  // a poll frame under way when the line was taken
        f.port.written.clear();

        // Typed text selects nothing; choosing an entry does.
        typeInto(window->picker64(), QStringLiteral("Address 09"));
        QCOMPARE(f.station.state.remoteAddress, std::string("00"));
        window->picker64()->setCurrentIndex(5);
        emit window->picker64()->activated(5);
        QCOMPARE(f.station.state.remoteAddress, std::string("05"));

        f.dialogs.answerYes = true;
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        QCOMPARE(f.dialogs.questions.last(),
                 QStringLiteral("Remote Programmable|Do you want to select Address 05 for Programming right?"));
        drain(f);
        // The frame is SOH, the address, STX, ]PROGRAMM and then ETX.
        QCOMPARE(f.port.written, std::string("\x01" "05\x02]PROGRAMM\x03"));
        // Once the session has started, all the other keys become enabled.
        for (int k = 1; k < 7; ++k) QVERIFY(window->key(k)->isEnabled());

        // The escape sequences clear the screen, turn on the highlight, move to row 3 column 2 and
        // write "1 Zones". They then turn the highlight off and write "Reset>" at row 11 column 1.
        receive(f, "\x1b[2J\x1b[5m\x1b[3;2H1 Zones\x1b[0m\x1b[11;1HReset>");
        const RemoteScreen& screen = f.station.state.remoteScreen;
        QCOMPARE(screen.cell(3, 2).text, '1');
        QVERIFY(screen.cell(3, 2).white);
        QVERIFY(!screen.cell(11, 1).white);
        // The cells paint what the model holds: white behind the highlight.
        const QImage picture = window->grid()->grab().toImage();
        // The colour is sampled one pixel inside the cell's corner, away from its edge.
        QCOMPARE(picture.pixelColor(RemoteGrid::cellRect(3, 2).topLeft() + QPoint(1, 1)), QColor(Qt::white));
        QVERIFY(picture.pixelColor(RemoteGrid::cellRect(11, 1).topLeft() + QPoint(1, 1)) != QColor(Qt::white));
    }

    // A picker never shows one entry while the next command uses another.
    void typedTextIsPutBackAtOnce() {
        StationFixture f;
        f.clock.time = {2007, 8, 22, 16, 50, 5};
        f.startAndConfirm(true);
        frmRemote* window = openRemote(f);
        drain(f);
        f.port.written.clear();
        // Keys are typed without Enter. Even so, the picker must go back to Address 00 at once,
        // and the PROGRAMM frame must use 00.
        QTest::keyClicks(window->picker64()->lineEdit(), QStringLiteral("Address 77"));
        QCOMPARE(window->picker64()->currentText(), QStringLiteral("Address 00"));
        f.dialogs.answerYes = true;
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        QCOMPARE(f.dialogs.questions.last(),
                 QStringLiteral("Remote Programmable|Do you want to select Address 00 for Programming right?"));
        drain(f);
        QCOMPARE(f.port.written, std::string("\x01" "00\x02]PROGRAMM\x03"));

        frmSetTD* dialog = openClock(f);
        QTest::keyClicks(dialog->picker(ComboHour)->lineEdit(), QStringLiteral("15"));
        // The hour picker likewise goes back to 16 after "15" is typed, and clockFields keeps
        // "16".
        QCOMPARE(dialog->picker(ComboHour)->currentText(), QStringLiteral("16"));
        QCOMPARE(f.station.state.clockFields[3], std::string("16"));
    }

    // What the engine reports from before a choice it has not reached yet
    // does not undo that choice in the window.
    void aChoiceOnItsWayIsNotUndone() {
        StationFixture f;
        f.startAndConfirm(true);
        frmRemote* window = openRemote(f);
        // From here on, the window's commands wait in held until run(). Reports from before the
        // choice of 09 arrive while it is still on its way.
        HeldLink held(f);
        f.dialogs.answerYes = true;
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        window->picker64()->setCurrentIndex(9);
        emit window->picker64()->activated(9);
        held.run();
        QCOMPARE(f.station.state.remoteAddress, std::string("09"));
        QCOMPARE(window->picker64()->currentText(), QStringLiteral("Address 09"));

        // The clock pickers move on each second meanwhile.
        f.main.findChild<QAction*>("SubSetTimeDate")->trigger();
        held.run();
        frmSetTD* dialog = f.main.clockDialog();
        dialog->picker(ComboHour)->setCurrentIndex(17);
        emit dialog->picker(ComboHour)->activated(17);
        // A second passes and the watchdog runs. The pickers would follow that tick, but the held
        // hour choice must stay.
        f.clock.time.second += 1;
        onWatchdog(f.station);
        held.run();
        QCOMPARE(f.station.state.clockFields[3], std::string("17"));
        QCOMPARE(dialog->picker(ComboHour)->currentText(), QStringLiteral("17"));
    }

    void closingAsksAndYesDiscardsTheWindow() {
        StationFixture f;
        f.startAndConfirm(true);
        QPointer<frmRemote> window = openRemote(f);
        f.dialogs.answerYes = false;
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(f.station.state.exclusiveMode);
        // Closing asks the question under the title Corvanta.
        QCOMPARE(f.dialogs.questions.last(), QStringLiteral("Corvanta|Do you want to exit Programming Mode?"));

        f.dialogs.answerYes = true;
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
        QVERIFY(!f.station.state.exclusiveMode);
        // After Yes, polling starts again from address 00 with the poll timer on.
        QCOMPARE(f.station.state.pollAddress, std::string("00"));
        QVERIFY(f.pollTimer.enabled);
    }

    void resetHidesTheWindowWhichComesBackWithItsBackgrounds() {
        StationFixture f;
        f.startAndConfirm(true);
        QPointer<frmRemote> window = openRemote(f);
        f.dialogs.answerYes = true;
        QTest::mouseClick(window->key(0), Qt::LeftButton);
        drain(f);
        // The escape sequences write "MENU>" highlighted at row 2, column 0.
        receive(f, "\x1b[5m\x1b[2;0HMENU>");
        QTest::mouseClick(window->key(4), Qt::LeftButton);
        drain(f);
        QVERIFY(!window.isNull());
        // Reset hides the window but keeps it, so the QPointer stays set.
        QVERIFY(!window->isVisible());
        QVERIFY(f.main.isVisible());
        QVERIFY(!f.station.state.exclusiveMode);

        // Opening again returns the same window object.
        QCOMPARE(openRemote(f), window.data());
        QVERIFY(window->isVisible());
        QVERIFY(!window->key(1)->isEnabled());
        // Cell (2, 0) no longer holds text but keeps its white background.
        QVERIFY(f.station.state.remoteScreen.cell(2, 0).white);
        QVERIFY(!f.station.state.remoteScreen.cell(2, 0).filled);
    }

    void clockDialogLayoutAndLoad() {
        StationFixture f;
        f.clock.time = {2007, 8, 22, 16, 50, 5};
        f.startAndConfirm(false);
        frmSetTD* dialog = openClock(f);
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->parent() == nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Time / Date Set up"));
        QCOMPARE(dialog->size(), twipsSize(3600, 2205));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(f.station.state.exclusiveMode);

        struct Expect {
            ClockPicker picker;
            QRect place;
            QString text;
            int count;
        };
        // Each picker's place, its text for 2007-08-22 16:50:05, and its entry count. The day
        // picker shown is Day31, for a month of 31 days.
        const Expect expected[] = {
            {Day31, twips(120, 120, 615, 315), "22", 31},   {ComboMonth, twips(1080, 120, 615, 315), "08", 12},
            {ComboYear, twips(2040, 120, 615, 315), "07", 100}, {ComboHour, twips(120, 600, 615, 315), "16", 24},
            {ComboMinute, twips(1080, 600, 615, 315), "50", 60}, {ComboSecond, twips(2040, 600, 615, 315), "05", 60},
            {ComboID, twips(2040, 1080, 615, 315), "00", 64},
        };
        for (const auto& e : expected) {
            Picker* picker = dialog->picker(e.picker);
            QCOMPARE(picker->geometry(), e.place);
            QCOMPARE(picker->currentText(), e.text);
            QCOMPARE(picker->count(), e.count);
            QVERIFY(picker->isVisible());
        }
        // The day pickers for 28, 29 and 30 days stay hidden in August.
        for (ClockPicker hidden : {Day28, Day29, Day30}) QVERIFY(!dialog->picker(hidden)->isVisible());
        QCOMPARE(dialog->setButton()->text(), QStringLiteral("Set Clock"));
        QCOMPARE(dialog->setButton()->geometry(), twips(240, 1680, 1215, 375));
        QCOMPARE(dialog->readButton()->text(), QStringLiteral("Read Clock"));
        QCOMPARE(dialog->readButton()->geometry(), twips(1920, 1680, 1335, 375));
        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
        // findChildren gives no fixed order, so the labels are sorted before they are compared.
        labels.sort();
        QCOMPARE(labels, QStringList({"/", "/", ":", ":", "Date", "Select ID", "Time"}));
    }

    void pickersChangeFieldsOnlyWhenAnEntryIsChosen() {
        StationFixture f;
        f.clock.time = {2007, 8, 22, 16, 50, 5};
        f.startAndConfirm(false);
        frmSetTD* dialog = openClock(f);
        typeInto(dialog->picker(ComboHour), QStringLiteral("15"));
        QCOMPARE(f.station.state.clockFields[3], std::string("16"));

        // February keeps Day31 visible when it is chosen here, unlike a reply from the unit.
        emit dialog->picker(ComboMonth)->activated(1);  // "02": the day picker stays
        QCOMPARE(f.station.state.clockFields[1], std::string("02"));
        QVERIFY(dialog->picker(Day31)->isVisible());

        // A second opening keeps the operator's selections.
        f.clock.time = {2010, 1, 1, 0, 0, 0};
        // Opening the dialog again while it is still open keeps the selections and ignores the new
        // PC time.
        QCOMPARE(openClock(f), dialog);
        QCOMPARE(f.station.state.clockFields[1], std::string("02"));

        // 31/02/07 goes nowhere; the operator is told.
        emit dialog->picker(Day31)->activated(30);
        drain(f);
        f.port.written.clear();
        QTest::mouseClick(dialog->setButton(), Qt::LeftButton);
        QCOMPARE(f.dialogs.messages.last(), QStringLiteral("Corvanta|31/02/07 is not a valid date."));
        QVERIFY(f.port.written.empty());
    }

    void clockPickersFollowTheStationUntilChosen() {
        StationFixture f;
        f.clock.time = {2007, 8, 22, 16, 50, 5};
        f.startAndConfirm(false);
        frmSetTD* dialog = openClock(f);
        f.clock.time = {2007, 8, 22, 16, 51, 0};
        onWatchdog(f.station);
        QCOMPARE(dialog->picker(ComboMinute)->currentText(), QStringLiteral("51"));
        QCOMPARE(dialog->picker(ComboSecond)->currentText(), QStringLiteral("00"));

        // A chosen second no longer follows the clock, while the minute goes on following it.
        emit dialog->picker(ComboSecond)->activated(30);
        f.clock.time = {2007, 8, 22, 16, 52, 9};
        onWatchdog(f.station);
        QCOMPARE(dialog->picker(ComboMinute)->currentText(), QStringLiteral("52"));
        QCOMPARE(dialog->picker(ComboSecond)->currentText(), QStringLiteral("30"));
        drain(f);
        f.port.written.clear();
        QTest::mouseClick(dialog->setButton(), Qt::LeftButton);
        drain(f);
        // The frame reads day 22, month 08, year 07, 16:52:30, which mixes the followed minute
        // with the chosen second.
        QCOMPARE(f.port.written, std::string("\x01" "00\x02<SETTIME220807165230\x03"));
    }

    void clockReplyFillsThePickers() {
        StationFixture f;
        f.clock.time = {2007, 8, 22, 10, 30, 0};
        f.startAndConfirm(false);
        frmSetTD* dialog = openClock(f);
        // The explicit length of 10 keeps the reply's 0x00 byte, which would otherwise end the C
        // string. The test expects the day picker for 29 days and the date 29/02/08 23 hours.
        receive(f, std::string("\x1b[TD\x29\x02\x08\x23\x59\x00", 10));
        QVERIFY(dialog->picker(Day29)->isVisible());
        QVERIFY(!dialog->picker(Day31)->isVisible());
        QCOMPARE(dialog->picker(Day29)->currentText(), QStringLiteral("29"));
        QCOMPARE(dialog->picker(ComboMonth)->currentText(), QStringLiteral("02"));
        QCOMPARE(dialog->picker(ComboYear)->currentText(), QStringLiteral("08"));
        QCOMPARE(dialog->picker(ComboHour)->currentText(), QStringLiteral("23"));

        // A month of 00 clears its picker and shows no day picker.
        receive(f, std::string("\x1b[TD\x10\x00\x08\x23\x59\x00", 10));
        QCOMPARE(dialog->picker(ComboMonth)->currentIndex(), -1);
        QCOMPARE(dialog->picker(ComboMonth)->currentText(), QString());
        for (int p = Day28; p <= Day31; ++p) QVERIFY(!dialog->picker(static_cast<ClockPicker>(p))->isVisible());
    }

    void aReplyDuringARemoteSessionOpensTheDialog() {
        StationFixture f;
        f.clock.time = {2007, 8, 22, 10, 30, 0};
        f.startAndConfirm(true);
        openRemote(f);
        QVERIFY(f.main.clockDialog() == nullptr);
        // A clock reply that arrives during a remote session opens the dialog, filled from the
        // reply.
        receive(f, "\x1b[TD\x22\x08\x07\x16\x50\x05");
        frmSetTD* dialog = f.main.clockDialog();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->picker(ComboMinute)->currentText(), QStringLiteral("50"));
        // The ID picker shows 00 even in a remote session.
        QCOMPARE(dialog->picker(ComboID)->currentText(), QStringLiteral("00"));
    }

    void closingTheClockDialogResumesPollingAndStopsTheBeep() {
        StationFixture f;
        f.startAndConfirm(false);
        QPointer<frmSetTD> dialog = openClock(f);
        f.station.state.alarmBeep = true;
        f.station.state.unitAlarm[4] = 1;
        QVERIFY(dialog->close());
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!f.station.state.exclusiveMode);
        QVERIFY(!f.station.state.alarmBeep);
        // Closing stops the beep but leaves the unit's alarm entry as it was.
        QCOMPARE(f.station.state.unitAlarm[4], std::int16_t{1});
        QVERIFY(f.pollTimer.enabled);

        // Opened afresh: loaded again from the PC's clock.
        f.clock.time = {2009, 12, 24, 8, 0, 0};
        // After a close, the next opening loads the pickers again from the PC's clock: 2009 gives
        // "09".
        QCOMPARE(openClock(f)->picker(ComboYear)->currentText(), QStringLiteral("09"));
    }
};

QTEST_MAIN(ExclusiveWindowsTest)
#include "tst_exclusive_windows.moc"
