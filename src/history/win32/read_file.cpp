/*
 * Opens a file for reading with the Win32 calls, hinting a sequential scan, and turns each failure
 * code into the system's message text for error(). A missing file or path marks the file missing;
 * any other failure only leaves its message.
 */
#include "history/read_file.h"

#include <windows.h>

namespace corvanta {

namespace {

std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    // FormatMessageA allocates the text itself, so it is freed with LocalFree; a code without a
    // message reads as "error N".
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    // Trailing line ends and the final period are trimmed so the message fits into a longer
    // sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) {
    // Shared for writing and deleting: the station keeps appending to
    // today's logs while they are searched.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        missing_ = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error_ = systemMessage(code);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (isOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::int64_t ReadOnlyFile::read(char* into, std::size_t size) {
    DWORD got = 0;
    // ReadFile takes a DWORD count, so one call asks for at most 0x40000000 bytes and returns
    // fewer than requested above that.
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into, want, &got, nullptr)) {
        error_ = systemMessage(GetLastError());
        return -1;
    }
    return got;
}

}  // namespace corvanta
