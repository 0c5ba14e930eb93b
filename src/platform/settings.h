#pragma once
// The settings store: QSettings, organisation and application "Corvanta"
// (on Linux ~/.config/Corvanta/Corvanta.conf, or under $XDG_CONFIG_HOME).
#include <QSettings>
#include <QString>
#include <memory>

namespace corvanta {

// --settings FILE: every read goes to this file (INI format) instead.
void useSettingsFile(const QString& path);
// The store: the file given, or the user's.
std::unique_ptr<QSettings> openSettingsStore();

// Ports/ComN, default /dev/ttyS<N-1> on Linux, COMN on Windows.
QString portDevice(int portNumber);
// Logs/Folder, default (also when left empty) ~/Logfiles (C:\Logfiles on Windows).
QString logFolder();
// Supervision/SilentAfterSeconds; 0 (the supervision's own default) when unset or not a number.
int silentAfterSeconds();
// Where the store lives, so a message can tell the operator what to edit.
QString settingsFilePath();

}  // namespace corvanta
