/*
 * Returns the Windows login name of this process's user; an empty or failed lookup gives "user
 * unknown" with the system's reason.
 */
#include <string>

#include <windows.h>

#include "platform/line_engine.h"
#include "platform/windows/windows_error.h"

namespace corvanta {

std::string processLoginName() {
    // UNLEN (256) characters and the terminating zero.
    wchar_t name[257];
    DWORD size = sizeof name / sizeof name[0];
    if (::GetUserNameW(name, &size) && size > 1) return fromWide(name);
    return "user unknown (" + windowsErrorText(::GetLastError()) + ")";
}

}  // namespace corvanta
