/*
 * Builds the sentences an operator reads when a serial port will not open. describeOpenFailure
 * picks one text per kind of failure from the context it is given. The helpers here fill that
 * context on POSIX: portHolder names whoever holds the device, trying UUCP-style lock files before
 * it scans every process's open files. serialAccessGroup and deviceOwner read the device's
 * ownership for the access message. On Windows these three give their fallbacks.
 */
#include "platform/open_failure.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvanta {

namespace {

std::string portAndDevice(const OpenFailureContext& c) {
    return "Com " + std::to_string(c.portNumber) + " (" + c.device + ")";
}

// "No such file or directory" becomes "No such file or directory."; text that already ends in a
// full stop, or is empty, is left as it is.
std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::string chooseAnotherPort(const OpenFailureContext& c) {
    return " Choose another port, or set Ports/Com" + std::to_string(c.portNumber) + " in " +
           c.settingsFile + " to the serial device to use.";
}

#ifndef _WIN32

// Reads at most the first 4096 bytes; a file that cannot be opened gives empty text.
std::string readSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (!file) return text;
    text.resize(4096);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// A lock file can outlive its process; a pid with no /proc entry counts as gone.
bool processExists(long process) {
    return ::access(("/proc/" + std::to_string(process)).c_str(), F_OK) == 0;
}

// Its first argument without the folder, as the operator started it; the
// kernel's name (cut to 15 characters) when that cannot be read.
std::string programName(long process) {
    const std::string folder = "/proc/" + std::to_string(process);
    std::string name = readSmallFile(folder + "/cmdline");
    // cmdline holds the arguments separated by NUL bytes, so "/opt/tools/term\0-D\0…" gives
    // "term".
    name = name.substr(0, name.find('\0'));
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty()) {
        name = readSmallFile(folder + "/comm");
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    }
    return name.empty() ? "a program" : name;
}

// LCK..<name> in the folders where Qt and the UUCP tools keep them; the name
// is the device's path below /dev with each '/' as '_' (LCK..ttyUSB0, LCK..pts_3).
std::optional<long> lockingProcess(const std::string& device) {
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::vector<std::string> folders{"/var/lock", "/run/lock", "/var/spool/locks", "/var/spool/uucp",
                                     "/etc/locks", "/tmp", "/var/tmp"};
    // TMPDIR, when it is set, is searched after the fixed folders.
    if (const char* temp = std::getenv("TMPDIR"); temp != nullptr && *temp != '\0') folders.emplace_back(temp);
    for (const std::string& folder : folders) {
        const std::string path = folder + "/LCK.." + name;
        if (::access(path.c_str(), F_OK) != 0) continue;
        const auto process = lockFileProcess(readSmallFile(path));
        // Only a live process other than this one counts, and the first folder that names one
        // wins.
        if (process && *process != ::getpid() && processExists(*process)) return process;
    }
    return std::nullopt;
}

// A process that has the device open, found among the open files of every
// process this user may look into.
std::optional<long> openingProcess(const std::string& device) {
    struct stat target {};
    // Only a character device can be matched; a missing device ends the search at once.
    if (::stat(device.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return std::nullopt;
    namespace fs = std::filesystem;
    std::error_code error;
    // An error reading /proc ends the scan with no answer; only the all-digit entries are
    // processes.
    for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
        const std::string id = process->path().filename().string();
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        const long number = std::stol(id);
        if (number == ::getpid()) continue;
        // Processes come and go, and others' open files may be closed to us.
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            struct stat opened {};
            // Comparing device numbers finds the process however it opened the device, whether
            // through a symlink or another path; stat follows each fd link to the file it names.
            if (::stat(fd->path().c_str(), &opened) == 0 && S_ISCHR(opened.st_mode) &&
                opened.st_rdev == target.st_rdev) {
                return number;
            }
        }
    }
    return std::nullopt;
}

#endif

}  // namespace

// Reads a textual pid from the first line, with spaces allowed before it: "  1234\n" gives 1234,
// while "1234 " or "12a" gives nothing. A tenth digit is refused before it is added, so the value
// stays below 1,000,000,000. Zero is refused as well.
std::optional<long> lockFileProcess(std::string_view contents) {
    const std::string_view first = contents.substr(0, contents.find('\n'));
    const auto start = first.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    long process = 0;
    for (std::size_t i = start; i < first.size(); ++i) {
        if (first[i] < '0' || first[i] > '9') return std::nullopt;
        if (process > 99999999) return std::nullopt;
        process = process * 10 + (first[i] - '0');
    }
    if (process <= 0) return std::nullopt;
    return process;
}

std::string portHolder(const std::string& device) {
#ifndef _WIN32
    // Lock files are cheap to read, so they are tried before the walk through /proc. When neither
    // finds a holder, the empty text makes describeOpenFailure leave the holder out.
    auto process = lockingProcess(device);
    if (!process) process = openingProcess(device);
    if (process) return programName(*process) + " (process " + std::to_string(*process) + ")";
#else
    (void)device;
#endif
    return {};
}

std::string describeOpenFailure(OpenFailure failure, const OpenFailureContext& c) {
    const std::string port = portAndDevice(c);
    switch (failure) {
    case OpenFailure::BadSettings:
        return "Com " + std::to_string(c.portNumber) + ": the port settings \"" + c.settings +
               "\" are not valid. They are the baud rate, the parity (n, e, o, m or s), the data "
               "bits (5 to 8) and the stop bits (1, 1.5 or 2), such as \"19200,n,8,1\".";
    case OpenFailure::NotFound:
        return port + " does not exist: " + sentence(c.systemText) + chooseAnotherPort(c);
    case OpenFailure::NotASerialPort:
        return port + " is not a serial port." + chooseAnotherPort(c);
    case OpenFailure::NoAccess:
        // Joining root's group would grant far more than a port: the
        // device itself must be given to a group.
        if (c.accessGroup.empty())
            return port + ": " + sentence(c.systemText) + " The device belongs to " +
                   (c.owner.empty() ? std::string("root") : c.owner) +
                   " and no group grants access to it: the administrator must grant access (for instance a "
                   "udev rule that gives it the group dialout, then add your user to that group).";
        return port + ": " + sentence(c.systemText) + " Serial ports are open to the members of "
               "the group \"" + c.accessGroup + "\": ask the administrator to add your user to "
               "it, then log out and in again.";
    case OpenFailure::InUse:
        // Qt's own text ("Permission error while locking the device") would
        // send the operator to the access rights.
        return port + " is in use by another program" + (c.holder.empty() ? "" : ", " + c.holder) +
               ". Close that program, or choose another port.";
    case OpenFailure::Other:
        break;
    }
    // OpenFailure::Other, and any value the switch does not list, ends in this general text.
    return port + " cannot be opened: " + sentence(c.systemText);
}

// Group 0 gives empty text, and a group with no name gives its number. A device that cannot be
// stat'ed, and any device on Windows, gives "dialout".
std::string serialAccessGroup(const std::string& device) {
#ifndef _WIN32
    struct stat info {};
    if (::stat(device.c_str(), &info) == 0) {
        if (info.st_gid == 0) return {};
        if (const group* g = ::getgrgid(info.st_gid); g != nullptr && g->gr_name != nullptr) {
            return g->gr_name;
        }
        return std::to_string(info.st_gid);
    }
#else
    (void)device;
#endif
    return "dialout";
}

// Gives "owner:group", such as "root:dialout", with numbers where a name is missing, and empty
// text when the device cannot be stat'ed.
std::string deviceOwner(const std::string& device) {
#ifndef _WIN32
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) return {};
    const passwd* user = ::getpwuid(info.st_uid);
    const group* g = ::getgrgid(info.st_gid);
    return (user != nullptr ? std::string(user->pw_name) : std::to_string(info.st_uid)) + ":" +
           (g != nullptr ? std::string(g->gr_name) : std::to_string(info.st_gid));
#else
    (void)device;
    return {};
#endif
}

}  // namespace corvanta
