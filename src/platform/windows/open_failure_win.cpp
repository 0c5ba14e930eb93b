#include "platform/windows/open_failure_win.h"

#include <windows.h>

#include "platform/windows/windows_error.h"

namespace corvanta {

OpenFailure classifyWindowsOpenError(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return OpenFailure::NotFound;
    // A COM port opens for one program at a time, and Windows says so as
    // "Access is denied": users are not kept from COM ports by rights.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenFailure::InUse;
    // A device that takes no line settings (NUL, a printer port): the
    // operator named the wrong thing.
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
        return OpenFailure::NotASerialPort;
    default:
        return OpenFailure::Other;
    }
}

std::string describeWindowsOpenFailure(unsigned long code, OpenFailureContext context) {
    if (context.systemText.empty()) context.systemText = windowsErrorText(code);
    const OpenFailure kind = classifyWindowsOpenError(code);
    std::string text = describeOpenFailure(kind, context);
    switch (kind) {
    case OpenFailure::NotFound:
    case OpenFailure::NotASerialPort:
        // A USB adapter takes whatever number Windows gives it, and only
        // Device Manager shows which.
        text += " Device Manager lists the COM ports of this PC under \"Ports (COM & LPT)\".";
        break;
    case OpenFailure::InUse:
        if (context.holder.empty()) {
            text += " A terminal program, a modem or fax service, or a station started by another user may "
                    "hold it.";
        }
        break;
    default:
        break;
    }
    return text;
}

}  // namespace corvanta
