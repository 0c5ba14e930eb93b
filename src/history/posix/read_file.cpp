/*
 * Opens a file read-only with the POSIX calls, retrying open and read whenever a signal interrupts
 * them, and keeps the errno text of the last failure for error().
 */
#include "history/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvanta {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) {
    int fd = -1;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only ENOENT marks the file missing; any other errno leaves missing() false and just
        // records its text.
        missing_ = errno == ENOENT;
        error_ = std::strerror(errno);
        return;
    }
    handle_ = fd;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (isOpen()) ::close(static_cast<int>(handle_));
}

std::int64_t ReadOnlyFile::read(char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), into, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return -1;
    }
}

}  // namespace corvanta
