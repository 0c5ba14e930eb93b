/*
 * Converts between UTF-8 and the UTF-16 strings of the Win32 calls, derives the running program's
 * bare name from its module path, and turns a Win32 error code into the system's message text.
 * Each conversion first asks the API for the size it needs, then converts into a string of exactly
 * that size. A failed conversion gives an empty string. windowsErrorText builds on fromWide and
 * falls back to a generic text, so it never returns empty.
 */
#include "platform/windows/windows_error.h"

#include <cstring>

#include <windows.h>

namespace corvanta {

std::string fromWide(const wchar_t* text, int length) {
    // A length of -1 means NUL-terminated text; null or zero length returns empty without calling
    // the API.
    if (text == nullptr || length == 0) return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    // With length -1 the API also counts and writes the terminating NUL, which is dropped here;
    // with an explicit length none is written.
    if (length < 0 && !utf8.empty() && utf8.back() == '\0') utf8.pop_back();
    return utf8;
}

std::wstring toWide(const std::string& text) {
    if (text.empty()) return {};
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

std::string thisProgramName() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string name = length > 0 ? fromWide(path, static_cast<int>(length)) : std::string("corvanta");
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    // The suffix is matched without regard to case, and size > 4 leaves a bare ".exe" alone:
    // "Corvanta.EXE" becomes "Corvanta".
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

std::string windowsErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = length > 0 ? fromWide(buffer, static_cast<int>(length)) : std::string();
    if (buffer != nullptr) ::LocalFree(buffer);
    // Trailing line ends, spaces and periods go, so "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // A code the system has no text for still gets a message, naming the number.
    if (text.empty()) text = "Windows error " + std::to_string(code);
    return text;
}

}  // namespace corvanta
