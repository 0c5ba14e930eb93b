/*
 * Reads the port, range and timing chosen for a station that runs without windows, and refuses to
 * start one whose settings file has problems or whose log folder cannot be written.
 */
#include "platform/station_settings.h"

#include <QDir>
#include <QTemporaryFile>

#include "platform/settings.h"

namespace corvanta {

StationChoice stationChoiceOf(const SettingsReading& reading) {
    StationChoice choice;
    // The reading has already checked the value, so std::stoi is given digits.
    if (const auto port = reading.value("Station/Port")) choice.port = std::stoi(*port);
    // Only the exact text "64" selects the 64 range; anything else keeps 32.
    choice.range64 = reading.value("Station/Range") == "64";
    const auto timing = reading.value("Station/Timing");
    // "98/Me" matches regardless of case; any other value, or none, keeps the settle waits.
    choice.legacyTiming = timing && QString::fromStdString(*timing).compare(QLatin1String("98/Me"), Qt::CaseInsensitive) == 0;
    return choice;
}

std::optional<StationChoice> readStationChoice(std::string& error) {
    const LoadedSettings loaded = loadSettings();
    // Only the first problem is reported, even when the reading has several.
    if (const auto problems = loaded.problems(); !problems.empty()) {
        error = problems.front();
        return std::nullopt;
    }
    // A station nobody watches must not find out at its first line that
    // its logs go nowhere.
    const QString folder = logFolder();
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".corvanta-XXXXXX")));
    // The folder is created if missing, then a file is opened in it; QTemporaryFile removes that
    // file when probe goes out of scope.
    if (!QDir().mkpath(folder) || !probe.open()) {
        error = ("[Logs] Folder=" + folder + " in " + loaded.file + ": the station cannot write there").toStdString();
        return std::nullopt;
    }
    return stationChoiceOf(loaded.reading);
}

}  // namespace corvanta
