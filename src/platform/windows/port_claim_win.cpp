#include "platform/windows/port_claim_win.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <windows.h>

#include "platform/windows/windows_error.h"

namespace corvanta {

namespace {

// The record in the section. `ready` is written last, so a reader never
// takes a half-written name for the holder's.
struct HolderRecord {
    volatile LONG ready;
    DWORD process;
    char program[64];
    char user[128];
};

void copyText(char* target, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}


std::string thisUser() {
    wchar_t name[257];
    DWORD size = sizeof name / sizeof name[0];
    return ::GetUserNameW(name, &size) ? fromWide(name) : std::string();
}

}  // namespace

std::string PortClaim::nameFor(const std::string& device) {
    // \\.\COM10 and COM10 are one port; names are compared without case.
    std::string port = device;
    if (port.rfind("\\\\.\\", 0) == 0) port.erase(0, 4);
    for (char& c : port) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '\\') c = '_';  // a backslash would name a folder of the namespace
    }
    return "Local\\corvanta-port-" + port;
}

PortClaim::PortClaim(const std::string& device) {
    const std::wstring name = toWide(nameFor(device));
    const HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                sizeof(HolderRecord), name.c_str());
    const DWORD created = ::GetLastError();
    if (section == nullptr) {
        // Not knowing is no reason to keep the port from the operator: the
        // port's exclusive open still keeps two stations apart.
        claimed_ = true;
        return;
    }
    section_ = section;
    auto* record = static_cast<HolderRecord*>(::MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(HolderRecord)));
    if (created == ERROR_ALREADY_EXISTS) {
        holder_ = "another station";
        if (record != nullptr) {
            if (record->ready != 0) {
                const std::string program(record->program, strnlen(record->program, sizeof record->program));
                const std::string user(record->user, strnlen(record->user, sizeof record->user));
                holder_ = (program.empty() ? std::string("corvanta") : program) + " (process " +
                          std::to_string(record->process) + (user.empty() ? "" : ", user " + user) + ")";
            }
            ::UnmapViewOfFile(record);
        }
        ::CloseHandle(section);
        section_ = nullptr;
        return;
    }
    claimed_ = true;
    if (record == nullptr) return;
    record->process = ::GetCurrentProcessId();
    copyText(record->program, sizeof record->program, thisProgramName());
    copyText(record->user, sizeof record->user, thisUser());
    ::InterlockedExchange(&record->ready, 1);
    ::UnmapViewOfFile(record);
}

PortClaim::~PortClaim() {
    if (section_ != nullptr) ::CloseHandle(static_cast<HANDLE>(section_));
}

}  // namespace corvanta
