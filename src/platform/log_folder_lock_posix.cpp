/*
 * Takes the log folder's lock file with a non-blocking exclusive flock and keeps the descriptor
 * open for the object's life; the destructor's close drops the lock. A refused station reads the
 * holder's line, and the station that wins writes its own line in its place.
 */
#include "platform/log_folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/line_engine.h"

namespace corvanta {

std::string LogFolderLock::thisHolder() {
    return std::string(program_invocation_short_name) + " (process " + std::to_string(::getpid()) + ", user " +
           processLoginName() + ")";
}

LogFolderLock::LogFolderLock(const std::filesystem::path& folder) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // Never truncated on open: the text names the holder to whoever is refused.
    const int fd = ::open((folder / kLogFolderLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        // Only EWOULDBLOCK means another process holds the lock; any other error leaves the
        // outcome Failed.
        if (why == EWOULDBLOCK) {
            outcome_ = Outcome::HeldByAnother;
            char text[256];
            // A failed or empty read gives empty text, which lockHolderFromText names "another
            // station".
            const ssize_t got = ::pread(fd, text, sizeof text, 0);
            holder_ = lockHolderFromText(std::string_view(text, got > 0 ? static_cast<std::size_t>(got) : 0));
        } else {
            error_ = std::strerror(why);
        }
        ::close(fd);
        return;
    }
    handle_ = fd;
    outcome_ = Outcome::Held;
    const std::string line = thisHolder() + "\n";
    // The name is for people; the lock holds whether or not it was written.
    if (::ftruncate(fd, 0) == 0) [[maybe_unused]] const auto written = ::pwrite(fd, line.data(), line.size(), 0);
}

LogFolderLock::~LogFolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace corvanta
