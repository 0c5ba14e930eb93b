#include "platform/settings.h"

#include <QDir>
#include <QSettings>

namespace corvanta {

QString portDevice(int portNumber) {
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("COM%1").arg(portNumber);
#else
    const QString fallback = QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
    QSettings settings(QStringLiteral("Corvanta"), QStringLiteral("Corvanta"));
    // An entry left empty names no device: the port keeps its default one.
    const QString device = settings.value(QStringLiteral("Ports/Com%1").arg(portNumber)).toString().trimmed();
    return device.isEmpty() ? fallback : device;
}

QString logFolder() {
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("C:\\Logfiles");
#else
    const QString fallback = QDir::homePath() + QStringLiteral("/Logfiles");
#endif
    QSettings settings(QStringLiteral("Corvanta"), QStringLiteral("Corvanta"));
    // An entry left empty names no folder; taken as it is, the day folders
    // would land wherever the station was started from.
    const QString folder = settings.value(QStringLiteral("Logs/Folder")).toString();
    return folder.trimmed().isEmpty() ? fallback : folder;
}

int silentAfterSeconds() {
    QSettings settings(QStringLiteral("Corvanta"), QStringLiteral("Corvanta"));
    bool ok = false;
    const int seconds = settings.value(QStringLiteral("Supervision/SilentAfterSeconds")).toString().trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : 0;
}

QString settingsFilePath() {
    return QSettings(QStringLiteral("Corvanta"), QStringLiteral("Corvanta")).fileName();
}

}  // namespace corvanta
