#pragma once
// Reading notify.conf: from its file, strictly, with what only the program
// can check (the secrets' files), and --check-settings.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "notify/notify_settings.h"

namespace corvanta::notify {

// The settings, or none with the faults, one a line.
std::optional<NotifySettings> loadNotifySettings(const std::string& file, std::vector<std::string>& problems,
                                                 NotifyReading* reading = nullptr);
// What is in force, key by key, on out; the faults on err; 0, or 2 on a fault.
int checkSettings(const std::string& file, std::FILE* out, std::FILE* err);

}  // namespace corvanta::notify
