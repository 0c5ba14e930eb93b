#pragma once
// One station per line: an exclusive flock on the open port's descriptor.
// The system drops it with the descriptor, so a station that crashes never
// leaves its port locked, unlike a lock file.

namespace corvanta {

// Locks the descriptor; true when this process now holds the port.
bool lockPort(int descriptor);

}  // namespace corvanta
