#include "platform/password_file.h"

#include <QFile>
#include <QFileInfo>

namespace corvanta {

// Who may read the file is the folder's access list on Windows; the station
// reads it as it is.
std::optional<std::string> readSecretFile(const QString& path, QString& why) {
    if (!QFileInfo(path).isFile()) {
        why = QFileInfo::exists(path) ? QStringLiteral("this is not a file") : QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    std::string text = file.read(4096).toStdString();
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace corvanta
