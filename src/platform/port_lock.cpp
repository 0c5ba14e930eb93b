#include "platform/port_lock.h"

#include <fstream>
#include <sstream>

#ifdef __linux__
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace corvanta {

bool lockPort(int descriptor) {
#ifdef __linux__
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
#else
    (void)descriptor;
    return true;
#endif
}

std::optional<std::string> portLockHolder(const std::string& device) {
#ifdef __linux__
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) return std::nullopt;
    // /proc/locks names a file as major:minor (hex) of its file system and its inode.
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        if (!(fields >> number >> kind >> mode >> access >> pid >> file)) continue;
        if (kind != "FLOCK" || file != id) continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        return (name.empty() ? std::string("a program") : name) + " (process " + pid + ")";
    }
#else
    (void)device;
#endif
    return std::nullopt;
}

}  // namespace corvanta
