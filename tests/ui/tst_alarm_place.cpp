// Where the Alarm Summary opens on a laptop's 1366 x 768 screen: wide enough
// for its columns, clear of the status window whichever opened first, and
// where the operator left it at the next start. The screen is the offscreen
// platform's, set by screen-1366x768.json.
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include "station_fixture.h"
#include "ui/frm_alarms.h"
#include "ui/frm_status.h"
#include "ui/window_places.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class AlarmPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QFile::remove(windowPlacesFile()); }

    void theScreenIsALaptops() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
    }

    void itShowsEveryColumnAndStaysClearOfTheStatusWindow_data() {
        QTest::addColumn<bool>("range64");
        QTest::addColumn<bool>("statusFirst");
        QTest::newRow("32 units, status window first") << false << true;
        QTest::newRow("32 units, summary first") << false << false;
        QTest::newRow("64 units, status window first") << true << true;
        QTest::newRow("64 units, summary first") << true << false;
    }

    void itShowsEveryColumnAndStaysClearOfTheStatusWindow() {
        QFETCH(bool, range64);
        QFETCH(bool, statusFirst);
        StationFixture f;
        f.startAndConfirm(range64);
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        if (statusFirst) f.main.showStatusWindow();
        f.main.subAlarmSummary();
        if (!statusFirst) f.main.showStatusWindow();
        frmAlarms* summary = f.main.alarmSummary();
        StatusWindow* status = f.main.statusWindow(range64);
        QVERIFY(QTest::qWaitForWindowExposed(summary));
        QVERIFY(QTest::qWaitForWindowExposed(status));

        const QRect available = summary->screen()->availableGeometry();
        QVERIFY2(available.contains(summary->frameGeometry()), qPrintable(describe(summary->frameGeometry())));
        QVERIFY2(!summary->frameGeometry().intersects(status->frameGeometry()),
                 qPrintable(QStringLiteral("summary %1, status %2")
                                .arg(describe(summary->frameGeometry()), describe(status->frameGeometry()))));
        // Every column whole in view, the text's with room of its own.
        const QHeaderView* header = summary->table()->header();
        const int shown = summary->table()->viewport()->width();
        for (int c = 0; c + 1 < header->count(); ++c)
            QVERIFY2(header->sectionViewportPosition(c) + header->sectionSize(c) <= shown,
                     qPrintable(summary->table()->headerItem()->text(c)));
        const int last = header->count() - 1;
        QVERIFY(shown - header->sectionViewportPosition(last) >= summary->fontMetrics().averageCharWidth() * 20);
        // And a few rows.
        QVERIFY(summary->table()->viewport()->height() >= summary->fontMetrics().height() * 3);
    }

    // Moved and resized, it opens there at the next start: once it is closed,
    // and once the operator let go of it, with the station ending at once.
    void itOpensWhereTheOperatorLeftIt_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("closed") << true;
        QTest::newRow("left open") << false;
    }

    void itOpensWhereTheOperatorLeftIt() {
        QFETCH(bool, closed);
        const QRect chosen(200, 150, 900, 300);
        {
            StationFixture f;
            f.startAndConfirm();
            f.main.subAlarmSummary();
            frmAlarms* summary = f.main.alarmSummary();
            QVERIFY(QTest::qWaitForWindowExposed(summary));
            summary->setGeometry(chosen);
            if (closed) {
                summary->close();
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(loadWindowPlace(QStringLiteral("AlarmSummary")).has_value(), 10000);
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        QWidget probe;
                        return probe.restoreGeometry(*loadWindowPlace(QStringLiteral("AlarmSummary"))) &&
                               probe.geometry() == chosen;
                    }(),
                    10000);
            }
        }
        StationFixture again;
        again.startAndConfirm();
        again.main.subAlarmSummary();
        frmAlarms* summary = again.main.alarmSummary();
        QVERIFY(QTest::qWaitForWindowExposed(summary));
        QCOMPARE(summary->geometry(), chosen);
    }
};

QTEST_MAIN(AlarmPlaceTest)
#include "tst_alarm_place.moc"
