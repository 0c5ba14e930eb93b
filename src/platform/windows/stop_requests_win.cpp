#include "platform/stop_requests.h"
#include "platform/windows/stop_requests_win.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <mutex>

#include <windows.h>

namespace corvanta {

namespace {

// A console close ends the process once the handler returns, and when it
// has not returned 5 s after the close (the hung-application time-out the
// console host gives CTRL_CLOSE_EVENT) regardless. The station gets most of
// that to write its journal's STATION-STOP and close the line; the handler
// returns as soon as it has.
constexpr DWORD kEndWithinMs = 4500;

struct Watch {
    std::mutex lock;
    QPointer<QObject> context;
    std::function<void(const std::string&)> stop;
    HANDLE done = nullptr;  // manual-reset: set once the station has ended
};

Watch& watch() {
    static Watch w;
    return w;
}

}  // namespace

// Runs on a thread the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (!ending && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    Watch& w = watch();
    {
        std::lock_guard guard(w.lock);
        if (w.context.isNull() || !w.stop) return FALSE;
        QMetaObject::invokeMethod(w.context.data(), [stop = w.stop, reason = ending ? "SIGTERM" : "SIGINT"] {
            stop(reason);
        }, Qt::QueuedConnection);
    }
    if (ending) ::WaitForSingleObject(w.done, kEndWithinMs);
    return TRUE;
}

bool watchStopRequests(QObject* context, std::function<void(const std::string& reason)> stop,
                       std::function<void()> reload) {
    (void)reload;  // Windows has no request to read the settings again
    Watch& w = watch();
    {
        std::lock_guard guard(w.lock);
        w.context = context;
        w.stop = std::move(stop);
        if (w.done == nullptr) w.done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (w.done != nullptr) ::ResetEvent(w.done);
    }
    if (w.done == nullptr || !::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        std::fprintf(stderr, "corvanta: the console's Ctrl+C and close cannot be watched (error %lu)\n",
                     static_cast<unsigned long>(::GetLastError()));
        return false;
    }
    return true;
}

void useStartingConsole() {
    if (::GetConsoleWindow() != nullptr) return;  // a console program, or one given a console
    const auto unset = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    // A stream redirected to a file or a pipe stays where it was sent.
    const bool out = unset(STD_OUTPUT_HANDLE);
    const bool err = unset(STD_ERROR_HANDLE);
    const bool in = unset(STD_INPUT_HANDLE);
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer or a service
    if (out) std::freopen("CONOUT$", "w", stdout);
    if (err) std::freopen("CONOUT$", "w", stderr);
    if (in) std::freopen("CONIN$", "r", stdin);
}

void stopRequestsDone() {
    Watch& w = watch();
    std::lock_guard guard(w.lock);
    if (w.done != nullptr) ::SetEvent(w.done);
}

}  // namespace corvanta
