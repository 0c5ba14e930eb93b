#pragma once
// The first line of a file that holds a secret the station's service alone
// may read (the site bus's password). None, with why (the operator's words,
// without the setting's name), when it cannot be read or others could.
#include <QString>
#include <optional>
#include <string>

namespace corvanta {

std::optional<std::string> readSecretFile(const QString& path, QString& why);

}  // namespace corvanta
