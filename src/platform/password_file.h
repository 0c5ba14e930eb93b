#pragma once
// The site bus's password file: its first line, read only when the file is
// the station user's own secret. What "own" means is the system's: on Linux
// the owner and mode bits, on Windows the file's access list.
#include <QString>

#include <optional>
#include <string>

namespace corvanta {

// The first line, or none with why the file is refused (for "[Site]
// PasswordFile=... in FILE: why").
std::optional<std::string> readPasswordFile(const QString& path, QString& why);

}  // namespace corvanta
