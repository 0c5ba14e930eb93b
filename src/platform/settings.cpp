#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>

#include "platform/settings_file.h"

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
#ifdef Q_OS_WIN
    // An INI file in the user's profile (%APPDATA%\Corvanta\Corvanta.ini)
    // rather than the registry: the same file, read the same strict way, that
    // the Linux station has, and one an operator can copy between PCs.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, name, name);
#else
    return std::make_unique<QSettings>(name, name);
#endif
}

LoadedSettings loadSettings() {
    LoadedSettings loaded;
    loaded.given = !settingsFileOverride().isEmpty();
    loaded.file = settingsFilePath();
    // One byte past the largest file tells the reader it is too large.
    SettingsFileBytes bytes = readSettingsFileBytes(loaded.file, kMaxSettingsFileBytes + 1);
    loaded.missing = bytes.missing;
    loaded.unreadable = std::move(bytes.unreadable);
    if (loaded.missing || !loaded.unreadable.empty()) return loaded;
    loaded.reading = readSettingsText(bytes.text, loaded.file.toStdString());
    return loaded;
}

std::vector<std::string> LoadedSettings::problems() const {
    std::vector<std::string> said;
    const std::string name = file.toStdString();
    if (given && missing) said.push_back(name + ": there is no such settings file");
    if (!unreadable.empty()) said.push_back(name + ": the settings file cannot be read: " + unreadable);
    for (const SettingProblem& problem : reading.problems) said.push_back(problem.text);
    return said;
}

std::vector<std::string> LoadedSettings::warnings() const {
    std::vector<std::string> said;
    for (const SettingProblem& warning : reading.warnings) said.push_back(warning.text);
    return said;
}

namespace {

QString valueOf(const SettingsReading& reading, const char* name) {
    const auto value = reading.value(name);
    return value ? QString::fromStdString(*value) : QString();
}

}  // namespace

QString portDevice(int portNumber) { return portDevice(loadSettings().reading, portNumber); }

QString portDevice(const SettingsReading& reading, int portNumber) {
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("COM%1").arg(portNumber);
#else
    const QString fallback = QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
    // An entry left empty (or refused) names no device: the port keeps its default one.
    const QString device = valueOf(reading, ("Ports/Com" + std::to_string(portNumber)).c_str());
    return device.isEmpty() ? fallback : device;
}

QString logFolder() { return logFolder(loadSettings().reading); }

QString logFolder(const SettingsReading& reading) {
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("C:\\Logfiles");
#else
    const QString fallback = QDir::homePath() + QStringLiteral("/Logfiles");
#endif
    // An entry left empty names no folder; taken as it is, the day folders
    // would land wherever the station was started from.
    const QString folder = valueOf(reading, "Logs/Folder");
    return folder.isEmpty() ? fallback : folder;
}

int silentAfterSeconds() { return silentAfterSeconds(loadSettings().reading); }

int silentAfterSeconds(const SettingsReading& reading) {
    // The table has checked its range.
    const auto value = reading.value("Supervision/SilentAfterSeconds");
    return value ? std::stoi(*value) : 0;
}

std::array<std::string, 64> readUnitNames() { return readUnitNames(loadSettings().reading); }

std::array<std::string, 64> readUnitNames(const SettingsReading& reading) {
    std::array<std::string, 64> names;
    for (std::size_t unit = 0; unit < names.size(); ++unit) {
        const std::string key = std::string("Units/") + static_cast<char>('0' + unit / 10) +
                                static_cast<char>('0' + unit % 10);
        names[unit] = reading.value(key).value_or(std::string());
    }
    return names;
}

StoredGeometry storedMainGeometry() {
    const SettingsReading reading = loadSettings().reading;
    auto read = [&reading](const char* key, int designValue) {
        // The table has checked that it is a number an int holds.
        const auto value = reading.value(std::string("Settings/") + key);
        return value ? std::stoi(*value) : designValue;
    };
    return {read("MainLeft", 1000), read("MainTop", 1000), read("MainWidth", 6500), read("MainHeight", 6500)};
}

QString settingsFilePath() {
    // As the operator types it and Explorer shows it: Qt names the user's
    // store with '/' on Windows too.
    return QDir::toNativeSeparators(openSettingsStore()->fileName());
}

}  // namespace corvanta
