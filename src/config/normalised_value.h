#pragma once
// A setting as the station takes it, for showing it back to whoever wrote it.
#include <string>
#include <string_view>

#include "config/settings_table.h"

namespace corvanta {

// A value the key takes, spelled as the table does: "true" or "false" for
// every spelling of a yes or no, a choice in its own case; others as given.
std::string normalisedValue(const SettingKey& key, std::string_view value);

}  // namespace corvanta
