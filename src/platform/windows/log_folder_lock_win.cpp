#include "platform/log_folder_lock.h"

#include <windows.h>

#include "platform/line_engine.h"
#include "platform/windows/windows_error.h"

namespace corvanta {

namespace {

// The locked byte lies far past any holder's line: Windows locks are
// mandatory, and a lock over the text would keep the refused station from
// reading who holds the folder.
constexpr DWORD kLockedOffsetHigh = 1;  // 4 GiB

}  // namespace

std::string LogFolderLock::thisHolder() {
    return thisProgramName() + " (process " + std::to_string(::GetCurrentProcessId()) + ", user " + processLoginName() +
           ")";
}

LogFolderLock::LogFolderLock(const std::filesystem::path& folder) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // Shared, so that the refused station can read the holder's line; never
    // truncated on open, and not inherited by a program the station starts.
    const HANDLE file = ::CreateFileW((folder / kLogFolderLockName).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = windowsErrorText(::GetLastError());
        return;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockedOffsetHigh;
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD why = ::GetLastError();
        if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) {
            outcome_ = Outcome::HeldByAnother;
            char text[256];
            DWORD got = 0;
            if (!::ReadFile(file, text, sizeof text, &got, nullptr)) got = 0;
            holder_ = lockHolderFromText(std::string_view(text, got));
        } else {
            error_ = windowsErrorText(why);
        }
        ::CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    outcome_ = Outcome::Held;
    // The name is for people; the lock holds whether or not it was written.
    const std::string line = thisHolder() + "\r\n";
    DWORD written = 0;
    if (::SetEndOfFile(file)) ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

LogFolderLock::~LogFolderLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace corvanta
