#pragma once
// One station per COM port on Windows. The port's own exclusive open already
// refuses a second program, but only says "Access is denied"; the claim tells
// the second station who holds the port. It is a named shared-memory record,
// Local\corvanta-port-COM5, that names the holder (program, process id, user):
// the name exists exactly as long as a process holds it open, so a station
// that crashes leaves nothing behind, as the flock does on Linux. Taken before
// the port is opened and given up after it is closed.
//
// Local\ is the logon session's namespace: creating a Global\ section needs a
// privilege that operators' accounts do not have. A station in another
// session (a headless one started by the Task Scheduler) is still refused by
// the port's exclusive open, without a name.
#include <string>

namespace corvanta {

class PortClaim {
public:
    // Claims `device` (COM5, \\.\COM5, any case) for this process.
    explicit PortClaim(const std::string& device);
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    bool claimed() const { return claimed_; }
    // Who holds the port when it is not claimed: "corvanta (process 1234,
    // user ann)"; "another station" when the holder has not written its name
    // yet or it cannot be read.
    const std::string& holder() const { return holder_; }

    // The record's name for a device: Local\corvanta-port-COM5.
    static std::string nameFor(const std::string& device);

private:
    void* section_ = nullptr;
    bool claimed_ = false;
    std::string holder_;
};

}  // namespace corvanta
