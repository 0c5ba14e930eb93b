/*
 * Reads at most `limit` bytes of the settings file, opened so it never blocks or takes a terminal,
 * and tells a missing file apart from any other failure, which it gives in `strerror`'s words.
 */
#include "platform/settings_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corvanta {

SettingsFileBytes readSettingsFileBytes(const QString& path, std::size_t limit) {
    SettingsFileBytes read;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) read.missing = true;
        else read.unreadable = std::strerror(errno);
        return read;
    }
    read.text.assign(limit, '\0');
    std::size_t got = 0;
    while (got < read.text.size()) {
        const ssize_t n = ::read(fd, read.text.data() + got, read.text.size() - got);
        // A read interrupted by a signal is not an error, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read.unreadable = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // After a failed read no partial text is kept.
    read.text.resize(read.unreadable.empty() ? got : 0);
    return read;
}

}  // namespace corvanta
