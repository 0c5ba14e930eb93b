#pragma once
// Reading the settings file: the one step of the settings store that each
// system does its own way (the file must never block, lock or follow a
// terminal, and its error must be the system's own words).
#include <QString>

#include <cstddef>
#include <string>

namespace corvanta {

struct SettingsFileBytes {
    std::string text;        // at most the limit asked for
    bool missing = false;    // no such file
    std::string unreadable;  // why it could not be read; empty when it was
};

SettingsFileBytes readSettingsFileBytes(const QString& path, std::size_t limit);

}  // namespace corvanta
