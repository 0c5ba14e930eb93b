#pragma once
// The text an operator reads when a port does not open: which port, which
// device, what went wrong and what to do about it.
#include <string>

namespace corvanta {

enum class OpenFailure {
    BadSettings,  // the settings text does not parse
    NotFound,     // no such device
    NoAccess,     // the user may not open the device
    InUse,        // another program holds the device
    Other,
};

struct OpenFailureContext {
    int portNumber = 1;
    std::string device;        // as configured, e.g. /dev/ttyUSB0
    std::string settings;      // e.g. 19200,n,8,1
    std::string systemText;    // the port layer's own description
    std::string accessGroup;   // the group that owns the device, e.g. dialout
    std::string settingsFile;  // where Ports/ComN is set
};

std::string describeOpenFailure(OpenFailure failure, const OpenFailureContext& context);

// The group that grants access to a serial device: the device's own group, or
// "dialout" (Debian's) when the device cannot be inspected or belongs to root.
std::string serialAccessGroup(const std::string& device);

}  // namespace corvanta
