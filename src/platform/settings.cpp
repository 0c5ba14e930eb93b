#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>

namespace corvanta {

namespace {

QString& settingsFileOverride() {
    static QString path;
    return path;
}

}  // namespace

void nameApplicationForStore() {
    QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsStoreName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsStoreName));
}

void useSettingsFile(const QString& path) { settingsFileOverride() = path; }

std::unique_ptr<QSettings> openSettingsStore() {
    const QString& path = settingsFileOverride();
    if (!path.isEmpty()) return std::make_unique<QSettings>(path, QSettings::IniFormat);
    const QString name = QString::fromLatin1(kSettingsStoreName);
    return std::make_unique<QSettings>(name, name);
}

QString portDevice(int portNumber) {
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("COM%1").arg(portNumber);
#else
    const QString fallback = QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
    const auto store = openSettingsStore();
    QSettings& settings = *store;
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
    // An entry left empty names no folder; taken as it is, the day folders
    // would land wherever the station was started from.
    const QString folder = openSettingsStore()->value(QStringLiteral("Logs/Folder")).toString();
    return folder.trimmed().isEmpty() ? fallback : folder;
}

int silentAfterSeconds() {
    bool ok = false;
    const int seconds = openSettingsStore()->value(QStringLiteral("Supervision/SilentAfterSeconds")).toString().trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : 0;
}

std::array<std::string, 64> readUnitNames() {
    std::array<std::string, 64> names;
    const auto store = openSettingsStore();
    for (std::size_t unit = 0; unit < names.size(); ++unit) {
        const QString key = QStringLiteral("Units/%1").arg(unit, 2, 10, QLatin1Char('0'));
        // A name with a comma reads as a list; it is one name all the same.
        const QVariant value = store->value(key);
        const QString name = value.userType() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                                         : value.toString();
        names[unit] = name.trimmed().toStdString();
    }
    return names;
}

StoredGeometry storedMainGeometry() {
    const auto opened = openSettingsStore();
    QSettings& store = *opened;
    store.beginGroup(QStringLiteral("Settings"));
    auto read = [&store](const char* key, int designValue) {
        bool ok = false;
        const int value = store.value(QString::fromLatin1(key), designValue).toString().trimmed().toInt(&ok);
        return ok ? value : designValue;
    };
    return {read("MainLeft", 1000), read("MainTop", 1000), read("MainWidth", 6500), read("MainHeight", 6500)};
}

QString settingsFilePath() {
    return openSettingsStore()->fileName();
}

}  // namespace corvanta
