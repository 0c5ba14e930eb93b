#pragma once
// A COM port that did not open on Windows, in the operator's words: the
// kind of failure behind the Win32 error, and the text with the system's own
// description and what to do about it there.
#include <string>

#include "platform/open_failure.h"

namespace corvanta {

// From CreateFile or the first GetCommState/SetCommState on the port.
OpenFailure classifyWindowsOpenError(unsigned long code);

// The message for `code`; `context.systemText` is filled with the system's
// words when empty. `context.holder` names the station that holds the port,
// from PortClaim, when there is one.
std::string describeWindowsOpenFailure(unsigned long code, OpenFailureContext context);

}  // namespace corvanta
