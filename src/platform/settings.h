#pragma once
// The settings store: QSettings, organisation and application "Corvanta"
// (on Linux ~/.config/Corvanta/Corvanta.conf, or under $XDG_CONFIG_HOME; on
// Windows %APPDATA%\Corvanta\Corvanta.ini).
#include <QSettings>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/settings_table.h"

namespace corvanta {

// Organisation and application name of the store, which is the program's
// name too.
inline constexpr const char* kSettingsStoreName = "Corvanta";
// Gives the running application the store's names, so that QSettings()
// and the program's own store are one.
void nameApplicationForStore();

// --settings FILE: every read goes to this file (INI format) instead.
void useSettingsFile(const QString& path);
// The store: the file given, or the user's.
std::unique_ptr<QSettings> openSettingsStore();

// The settings file read strictly against the table (config/settings_table):
// the file given with --settings, or the user's. Read afresh at each call.
struct LoadedSettings {
    QString file;
    bool given = false;     // named by --settings
    bool missing = false;   // no such file
    std::string unreadable; // why the file could not be read; empty when it was
    SettingsReading reading;

    // Everything the station cannot use, each once: a file given that is
    // missing or unreadable, then the table's faults in the file's order.
    std::vector<std::string> problems() const;
    // What the station takes but warns of, each once, in the file's order.
    std::vector<std::string> warnings() const;
};
LoadedSettings loadSettings();

// Ports/ComN, default /dev/ttyS<N-1> on Linux, COMN on Windows.
QString portDevice(int portNumber);
QString portDevice(const SettingsReading& reading, int portNumber);
// Logs/Folder, default (also when left empty) ~/Logfiles (C:\Logfiles on Windows).
QString logFolder();
QString logFolder(const SettingsReading& reading);
// Supervision/SilentAfterSeconds; 0 (the supervision's own default) when unset or refused.
int silentAfterSeconds();
int silentAfterSeconds(const SettingsReading& reading);
// [Units] NN=name for the units 00..63 that have one: UTF-8 text.
std::array<std::string, 64> readUnitNames();
std::array<std::string, 64> readUnitNames(const SettingsReading& reading);
// The main window's place and size in twips ([Settings] MainLeft, MainTop,
// MainWidth, MainHeight), each at its design value where the store holds no
// number the table takes. Read, never written; the window fits it to the screen.
// A plain record: the values may be anything an int holds.
struct StoredGeometry {
    int left;
    int top;
    int width;
    int height;
};
StoredGeometry storedMainGeometry();
// Where the store lives, so a message can tell the operator what to edit.
QString settingsFilePath();

}  // namespace corvanta
