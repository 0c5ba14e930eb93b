#pragma once
// corvanta --check-settings FILE: the settings file read as the stations read
// it, and what is in force, for an administrator before a start or a reload.
#include <cstdio>

namespace corvanta {

// Prints the values in force on out (INI, each with where it came from) and
// every fault on err; 0 when the station could start on the file, 2 when not.
// The settings file must have been chosen (useSettingsFile).
int runCheckSettings(std::FILE* out, std::FILE* err);

}  // namespace corvanta

#include <string>
#include <vector>

namespace corvanta {

class OperatorDialogs;

// The windowed station's start: a settings file given that cannot be read
// is a question ("go on with the defaults?"; false: No), values the table
// refuses a message naming them; the station goes on with the defaults for
// those keys, and refused gets the texts for the journal.
bool settleWindowedSettings(OperatorDialogs& dialogs, std::vector<std::string>& refused);

}  // namespace corvanta
