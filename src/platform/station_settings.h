#pragma once
// What the settings dialog chooses, read from the settings file for a
// station that runs without windows: [Station] Port (1-16, default 1),
// Range (32 or 64, default 32) and Timing ("Xp", the default, keeps the
// settle waits around each frame; "98/Me" leaves them out, as the dialog's
// "Windows 98/Me" does). The table has checked each value.
#include <optional>
#include <string>

#include "config/settings_table.h"

namespace corvanta {

struct StationChoice {
    int port = 1;
    bool range64 = false;
    bool legacyTiming = false;
};

// The choice as the reading has it (a key it refused at its default).
StationChoice stationChoiceOf(const SettingsReading& reading);

// The choice from the settings file, or none with error naming the key, the
// value and the file: the file must hold nothing the table refuses, and the
// log folder must be one the station can write to.
std::optional<StationChoice> readStationChoice(std::string& error);

}  // namespace corvanta
