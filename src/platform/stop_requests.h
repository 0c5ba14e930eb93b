#pragma once
// The system's requests to end the station, and the headless station's to
// read its settings again, as calls on the main thread, never inside the
// system's handler: SIGTERM, SIGINT and SIGHUP on Linux; on Windows the
// console's Ctrl+C and Ctrl+Break, its closing, logoff and shutdown.
#include <functional>
#include <string>

class QObject;

namespace corvanta {

// `stop` gets the reason the journal's STATION-STOP gives: "SIGINT" (on
// Windows Ctrl+C or Ctrl+Break, the same request from the same keys) or
// "SIGTERM" (on Windows the console closed, a logoff, a shutdown: the system
// ending the program). `reload`, when given, is called on SIGHUP; Windows has
// no such request. The calls run on `context`'s thread while it lives.
// False, with the reason on stderr, when the requests cannot be watched.
bool watchStopRequests(QObject* context, std::function<void(const std::string& reason)> stop,
                       std::function<void()> reload = {});

// The station has finished what a stop started: the journal framed, the line
// closed. Windows ends a console program as soon as its handler returns from
// a close, logoff or shutdown, so the handler waits for this (a few seconds
// at most); elsewhere it does nothing.
void stopRequestsDone();

// A windowed program that Windows starts from a console gets none of its
// own: --headless, --help and the messages on standard error would go
// nowhere, and Ctrl+C would not reach the station. This joins the console
// it was started from, where there is one, for the streams that were not
// sent elsewhere. Nothing on Linux, where the terminal is always there.
void useStartingConsole();

}  // namespace corvanta
