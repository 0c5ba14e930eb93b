#include "platform/station_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include "platform/settings.h"

namespace corvanta {

namespace {

std::string unusable(const QString& key, const QString& value, const QString& why) {
    return (key + QStringLiteral("=") + value + QStringLiteral(" in ") + settingsFilePath() +
            QStringLiteral(": ") + why)
        .toStdString();
}

}  // namespace

std::optional<StationChoice> readStationChoice(std::string& error) {
    const auto store = openSettingsStore();
    StationChoice choice;

    const QString port = store->value(QStringLiteral("Station/Port"), QStringLiteral("1")).toString().trimmed();
    bool ok = false;
    choice.port = port.toInt(&ok);
    if (!ok || choice.port < 1 || choice.port > 16) {
        error = unusable(QStringLiteral("[Station] Port"), port, QStringLiteral("the port is a number from 1 to 16"));
        return std::nullopt;
    }

    const QString range = store->value(QStringLiteral("Station/Range"), QStringLiteral("32")).toString().trimmed();
    if (range != QLatin1String("32") && range != QLatin1String("64")) {
        error = unusable(QStringLiteral("[Station] Range"), range,
                         QStringLiteral("the range is 32 (units 00-31) or 64 (units 00-63)"));
        return std::nullopt;
    }
    choice.range64 = range == QLatin1String("64");

    const QString timing = store->value(QStringLiteral("Station/Timing"), QStringLiteral("Xp")).toString().trimmed();
    if (timing.compare(QLatin1String("Xp"), Qt::CaseInsensitive) == 0) {
        choice.legacyTiming = false;
    } else if (timing.compare(QLatin1String("98/Me"), Qt::CaseInsensitive) == 0) {
        choice.legacyTiming = true;
    } else {
        error = unusable(QStringLiteral("[Station] Timing"), timing, QStringLiteral("the timing is Xp or 98/Me"));
        return std::nullopt;
    }

    // A station nobody watches must not find out at its first line that
    // its logs go nowhere.
    const QString folder = logFolder();
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".corvanta-XXXXXX")));
    if (!QDir().mkpath(folder) || !probe.open()) {
        error = unusable(QStringLiteral("[Logs] Folder"), folder, QStringLiteral("the station cannot write there"));
        return std::nullopt;
    }
    return choice;
}

}  // namespace corvanta
