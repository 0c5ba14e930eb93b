// The built station against the unit simulator over a pseudo-terminal, on the
// offscreen platform: the autopilot confirms the settings as an operator
// would, the station polls, and the units' lines land in the day's log files.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class StationEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // Started where no window can be shown (a service, an ssh session), the
    // station says so in one line instead of Qt's abort.
    void withoutADisplayEndsAtOnceWithOneLine_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("waylandDisplay");
        // A display number with no server behind it on this machine.
        int free = 4711;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free))) ++free;
        QTest::newRow("nothing set") << QString() << QString() << QString();
        QTest::newRow("xcb without DISPLAY") << "xcb" << QString() << QString();
        QTest::newRow("wayland without WAYLAND_DISPLAY") << "wayland" << QString() << QString();
        QTest::newRow("DISPLAY without a server") << QString() << QStringLiteral(":%1").arg(free) << QString();
    }
    void withoutADisplayEndsAtOnceWithOneLine() {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.path());
        const std::pair<const char*, QString> variables[] = {
            {"QT_QPA_PLATFORM", platform}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", waylandDisplay}};
        for (const auto& [name, value] : variables) {
            if (value.isEmpty()) {
                env.remove(name);
            } else {
                env.insert(name, value);
            }
        }
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(STATION_PATH), {});
        QVERIFY(station.waitForFinished(20000));
        const QString errors = QString::fromLocal8Bit(station.readAllStandardError());
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 2);
        const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1 && lines.first().startsWith(QLatin1String("corvanta: ")) &&
                     lines.first().contains(QLatin1String("no display")),
                 qPrintable(errors));
        QVERIFY(station.readAllStandardOutput().isEmpty());
    }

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
        env.insert("CORVANTA_DEMO_EXIT_PROBE", "1");
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(STATION_PATH), {});
        QVERIFY(station.waitForStarted());
        // File > Exit ends the program at once: the bound only catches an
        // exit that waits for something (it takes some milliseconds).
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += station.readAllStandardOutput()).contains("exit\n") ||
                                     station.state() == QProcess::NotRunning, 30000);
        QVERIFY2(station.state() == QProcess::NotRunning || station.waitForFinished(3000),
                 "the station did not end within 3 s of File > Exit");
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
        // Quiet units write nothing; the two that spoke have their lines' times beside their logs.
        QCOMPARE(QDir(day).entryList(QDir::Files),
                 QStringList({"Address02.times", "Address02.txt", "Address05.times", "Address05.txt"}));
    }
};

QTEST_GUILESS_MAIN(StationEndToEndTest)
#include "tst_station_e2e.moc"
