// A stand-in for corvanta.exe in the installer's test: it imports what the
// station imports (Qt Widgets and Serial Port, libmosquitto) and, run from
// where the installer put it, says whether all of it loads: the DLLs beside
// it, the platform plugin and the Windows style. Given a second file, it
// then runs until that file is there: a station the installer must find.
#include <QApplication>
#include <QFile>
#include <QSerialPortInfo>
#include <QStyleFactory>
#include <QThread>

#include <mosquitto.h>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int major = 0, minor = 0, revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    const bool styled = QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive);
    QFile out(QApplication::arguments().value(1));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(QStringLiteral("platform=%1 style=%2 mosquitto=%3.%4 ports=%5\n")
                  .arg(QApplication::platformName(), styled ? QStringLiteral("windowsvista") : QStringLiteral("none"))
                  .arg(major)
                  .arg(minor)
                  .arg(QSerialPortInfo::availablePorts().size() >= 0 ? QStringLiteral("listed") : QString())
                  .toUtf8());
    out.close();
    const QString endWhen = QApplication::arguments().value(2);
    while (!endWhen.isEmpty() && !QFile::exists(endWhen)) QThread::msleep(100);
    return 0;
}
