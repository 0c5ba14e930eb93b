#pragma once
// One station per line: an exclusive flock on the open port's descriptor.
// The system drops it with the descriptor, so a station that crashes never
// leaves its port locked, unlike a lock file.
#include <optional>
#include <string>

namespace corvanta {

// Locks the descriptor of device; true when this process now holds it.
bool lockPort(int descriptor);
// Who holds device's lock, as "corvanta (process 1234)", from /proc/locks;
// none when it cannot be told.
std::optional<std::string> portLockHolder(const std::string& device);

}  // namespace corvanta
