#pragma once
// The text an operator reads when a port does not open: which port, which
// device, what went wrong and what to do about it.
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

enum class OpenFailure {
    BadSettings,     // the settings text does not parse
    NotFound,        // no such device
    NotASerialPort,  // a file, a folder, a device that is no terminal
    NoAccess,        // the user may not open the device
    InUse,           // another program holds the device
    Other,
};

struct OpenFailureContext {
    int portNumber = 1;
    std::string device;        // as configured, e.g. /dev/ttyUSB0
    std::string settings;      // e.g. 19200,n,8,1
    std::string systemText;    // the port layer's own description
    std::string accessGroup;   // the group that owns the device, e.g. dialout; empty: root's
    std::string owner;         // who owns the device, "user:group", when its group is root's
    std::string settingsFile;  // where Ports/ComN is set
    std::string holder;        // who holds the port, e.g. "minicom (process 1234)"
};

std::string describeOpenFailure(OpenFailure failure, const OpenFailureContext& context);

// The group that grants access to a serial device: the device's own group;
// empty when that is root's (no group an operator should join), "dialout"
// (Debian's) when the device cannot be inspected.
std::string serialAccessGroup(const std::string& device);
// The device's owner and group, "root:root"; empty when it cannot be inspected.
std::string deviceOwner(const std::string& device);

// The program that holds a serial device, as "name (process 1234)": the one
// its lock file names, else one that has it open. Empty when none is found;
// this process is never named.
std::string portHolder(const std::string& device);

// The process a lock file names: the first line, a decimal number that may
// be padded with blanks (Qt's lock files and the UUCP tools' alike).
std::optional<long> lockFileProcess(std::string_view contents);

}  // namespace corvanta
