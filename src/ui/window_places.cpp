#include "ui/window_places.h"

#include <QSettings>
#include <memory>

#include "platform/settings.h"

namespace corvanta {

namespace {

std::unique_ptr<QSettings> placesStore() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromLatin1(kSettingsStoreName), QStringLiteral("window-places"));
}

QString keyOf(const QString& window) { return window + QStringLiteral("/Geometry"); }

}  // namespace

QString windowPlacesFile() { return placesStore()->fileName(); }

std::optional<QByteArray> loadWindowPlace(const QString& window) {
    const QByteArray geometry = placesStore()->value(keyOf(window)).toByteArray();
    if (geometry.isEmpty()) return std::nullopt;
    return geometry;
}

void saveWindowPlace(const QString& window, const QByteArray& geometry) {
    const auto store = placesStore();
    store->setValue(keyOf(window), geometry);
    // A station ends at once (no destructors run): what is kept must be on disk now.
    store->sync();
}

}  // namespace corvanta
