#pragma once
// Where the operator last left a window the station places by no rule of its
// own (the Alarm Summary), for the next start. A file of its own beside the
// settings store (~/.config/Corvanta/window-places.conf, on Windows
// %APPDATA%\Corvanta\window-places.ini): the settings file is the
// administrator's, read strictly and never written.
#include <QByteArray>
#include <QString>
#include <optional>

namespace corvanta {

QString windowPlacesFile();
// What QWidget::saveGeometry() gave when the window was last moved, resized
// or closed; nothing when it never was.
std::optional<QByteArray> loadWindowPlace(const QString& window);
void saveWindowPlace(const QString& window, const QByteArray& geometry);

}  // namespace corvanta
