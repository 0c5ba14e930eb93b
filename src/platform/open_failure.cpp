#include "platform/open_failure.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#endif

namespace corvanta {

namespace {

std::string portAndDevice(const OpenFailureContext& c) {
    return "Com " + std::to_string(c.portNumber) + " (" + c.device + ")";
}

std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::string describeOpenFailure(OpenFailure failure, const OpenFailureContext& c) {
    const std::string port = portAndDevice(c);
    const std::string key = "Ports/Com" + std::to_string(c.portNumber);
    switch (failure) {
    case OpenFailure::BadSettings:
        return "Com " + std::to_string(c.portNumber) + ": the port settings \"" + c.settings +
               "\" are not valid. They are the baud rate, the parity (n, e, o, m or s), the data "
               "bits (5 to 8) and the stop bits (1, 1.5 or 2), such as \"19200,n,8,1\".";
    case OpenFailure::NotFound:
        return port + " does not exist: " + sentence(c.systemText) +
               " Choose another port, or set " + key + " in " + c.settingsFile +
               " to the serial device to use.";
    case OpenFailure::NoAccess:
        return port + ": " + sentence(c.systemText) + " Serial ports are open to the members of "
               "the group \"" + c.accessGroup + "\": ask the administrator to add your user to "
               "it, then log out and in again.";
    case OpenFailure::InUse:
        return port + " is in use by another program: " + sentence(c.systemText) +
               " Close that program, or choose another port.";
    case OpenFailure::Other:
        break;
    }
    return port + " cannot be opened: " + sentence(c.systemText);
}

std::string serialAccessGroup(const std::string& device) {
#ifndef _WIN32
    struct stat info {};
    if (::stat(device.c_str(), &info) == 0 && info.st_gid != 0) {
        if (const group* g = ::getgrgid(info.st_gid); g != nullptr && g->gr_name != nullptr) {
            return g->gr_name;
        }
    }
#endif
    return "dialout";
}

}  // namespace corvanta
