#pragma once
// The console's control handler that watchStopRequests installs, for the
// test that raises an event no program can send another (a console close).
#include <windows.h>

namespace corvanta {

// Called by the system on a thread of its own. For a close, logoff or
// shutdown it returns once stopRequestsDone() was called (or 4.5 s passed):
// the system ends the program as soon as it returns.
BOOL WINAPI onConsoleEvent(DWORD event);

}  // namespace corvanta
