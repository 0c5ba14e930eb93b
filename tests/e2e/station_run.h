#pragma once
// The real station program as a process against the unit simulator on a
// pseudo-terminal, each test in a folder of its own.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

#include "event_wait.h"

namespace corvanta::e2e {

class StationRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath("com1");
        simulator.start(QStringLiteral(CORVANTA_UNITSIM),
                        {"--link", link, "--units", "00-03", "-e", "02 line \"Door open\""});
        ASSERT_TRUE(simulator.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, std::chrono::seconds(10)));
    }
    void TearDown() override {
        for (QProcess* process : {&station, &simulator}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Settings naming the simulator's line and a log folder (by default logs).
    QString writeSettings(const QString& name, const QString& station, const QString& logs = QStringLiteral("logs")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[Ports]\nCom1=%1\n[Logs]\nFolder=%2\n%3")
                       .arg(link, dir.filePath(logs), station)
                       .toUtf8());
        return path;
    }
    // The station without windows and without a display.
    void start(QProcess& process, const QString& settings) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CORVANTA_STATION), {"--headless", "--settings", settings});
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    // The station with windows on the offscreen platform: `program` is the
    // station or the demo, whose autopilot `env` may switch on.
    void startWindowed(QProcess& process, const char* program, const QString& settings,
                       QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        if (!env.contains(QStringLiteral("DISPLAY"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QString::fromLocal8Bit(program), {"--settings", settings});
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    QString dayFile(const QString& name) {
        const QDir logs(dir.filePath("logs"));
        for (const QString& day : logs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo::exists(logs.filePath(day + "/" + name))) return logs.filePath(day + "/" + name);
        }
        return {};
    }
    QByteArray todaysJournal(const QString& logs = QStringLiteral("logs")) {
        return read(dir.filePath(logs + "/Events/") + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    }

public:
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

protected:

    QTemporaryDir dir;
    QString link;
    QProcess simulator;
    QProcess station;
};

}  // namespace corvanta::e2e
