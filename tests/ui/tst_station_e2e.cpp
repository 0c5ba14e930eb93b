// The built station against the unit simulator over a pseudo-terminal, on the
// offscreen platform: the autopilot confirms the settings as an operator
// would, the station polls, and the units' lines land in the day's log files.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class StationEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void linesFromTheUnitsReachTheLogFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString line = dir.filePath("line");
        const QString logs = dir.filePath("logs");
        QVERIFY(QDir().mkpath(dir.filePath("config/Corvanta")));
        {
            QFile conf(dir.filePath("config/Corvanta/Corvanta.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("[Ports]\nCom1=%1\n[Logs]\nFolder=%2\n").arg(line, logs).toUtf8());
        }

        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(UNITSIM_PATH),
                  {"--link", line, "--units", "00-07", "-e", "02 line \"Door 2 opened\"",
                   "-e", "05 alarm-on \"Fire zone 5\""});
        QVERIFY(sim.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(line), 5000);

        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("CORVANTA_DEMO_AUTOPILOT", "1");
        env.insert("CORVANTA_DEMO_UNITS", "02");
        env.insert("CORVANTA_DEMO_SECONDS", "3");
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(STATION_PATH), {});
        QVERIFY(station.waitForStarted());
        QVERIFY2(station.waitForFinished(30000), "the station did not end by itself");
        const QByteArray errors = station.readAllStandardError();
        QVERIFY2(station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0, errors.constData());

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));

        const QString day = QDir(logs).filePath(QDate::currentDate().toString("MM-dd-yyyy"));
        QFile door(day + "/Address02.txt");
        QVERIFY2(door.open(QIODevice::ReadOnly), qPrintable(door.fileName()));
        QCOMPARE(door.readAll(), QByteArray("Door 2 opened\r\n"));
        QFile fire(day + "/Address05.txt");
        QVERIFY(fire.open(QIODevice::ReadOnly));
        QCOMPARE(fire.readAll(), QByteArray("Fire zone 5\r\n"));
        // Quiet units write nothing.
        QCOMPARE(QDir(day).entryList(QDir::Files).size(), 2);
    }
};

QTEST_GUILESS_MAIN(StationEndToEndTest)
#include "tst_station_e2e.moc"
