#include "platform/settings_file.h"

#include <QDir>
#include <algorithm>

#include <windows.h>

#include "config/settings_table.h"
#include "platform/windows/windows_error.h"

namespace corvanta {

namespace {

// Every reading of the settings goes through this file, so the paths it
// holds are Windows' from the first one on.
const bool windowsPaths = [] {
    setSettingsPathStyle(PathStyle::Windows);
    return true;
}();

}  // namespace

SettingsFileBytes readSettingsFileBytes(const QString& path, std::size_t limit) {
    SettingsFileBytes read;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Shared every way: an editor that holds the file open must not make the
    // station think it is unreadable.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) read.missing = true;
        else read.unreadable = windowsErrorText(error);
        return read;
    }
    read.text.assign(limit, '\0');
    std::size_t got = 0;
    while (got < read.text.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(read.text.size() - got, 1 << 20));
        DWORD n = 0;
        if (!::ReadFile(file, read.text.data() + got, want, &n, nullptr)) {
            read.unreadable = windowsErrorText(::GetLastError());
            break;
        }
        if (n == 0) break;
        got += n;
    }
    ::CloseHandle(file);
    read.text.resize(read.unreadable.empty() ? got : 0);
    return read;
}

}  // namespace corvanta
