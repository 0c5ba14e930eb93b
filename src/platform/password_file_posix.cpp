/*
 * Opens the file once and makes every check on that open descriptor, so the file inspected is the
 * file read. It accepts two layouts: owned by the effective user with no group or other bits, or
 * owned by root with the effective group and group read as the only extra bit. A refused file is
 * closed and `why` gets a reason followed by the chmod advice. An accepted file gives its text up
 * to the first CR or LF.
 */
#include "platform/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta {

// Its owner's alone (mode 0600 or 0400), or root's with the service's own
// group and mode 0640, as an administrator keeps a secret that a package
// update must not hand to anyone else.
std::optional<std::string> readPasswordFile(const QString& path, QString& why) {
    const std::string name = path.toStdString();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    struct stat info {};
    // fstat on the descriptor rather than stat on the path, so a file swapped after the open is
    // not checked in place of the one read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = QStringLiteral("this is not a file");
        return std::nullopt;
    }
    const bool ownersAlone = info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    // Mask 037 lets group read (040) through but nothing else: 0640 & 037 = 0 is accepted, while
    // 0660 & 037 = 020 is refused.
    const bool rootsForOurGroup = info.st_uid == 0 && info.st_gid == ::getegid() && (info.st_mode & 037) == 0;
    if (!ownersAlone && !rootsForOurGroup) {
        ::close(fd);
        const QString fix = QStringLiteral("; make it readable by the station's user alone (chmod 600 ") + path +
                            QStringLiteral("), or root's with the station's group and mode 0640");
        // The reasons are tried in order, so each later test already knows the owner is this user
        // or root.
        if (info.st_uid != ::geteuid() && info.st_uid != 0) why = QStringLiteral("another user owns it");
        else if ((info.st_mode & 007) != 0 || info.st_uid != 0) why = QStringLiteral("group or others can read it");
        else if (info.st_gid != ::getegid()) why = QStringLiteral("its group is not the station's");
        else why = QStringLiteral("its group may change it");
        why += fix;
        return std::nullopt;
    }
    // A single read of at most 4096 bytes, so only that much of the file is ever looked at.
    std::string text(4096, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (got < 0) {
        why = QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    // With no line break the whole read is returned; an empty file gives an empty string, not a
    // refusal.
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace corvanta
