/*
 * Reads the first line of a password file on Windows. It refuses anything but a disk file, and any
 * file whose access list lets a broad group read it, and puts the reason in why. readableByOthers
 * checks each allow entry that carries a read right against Everyone, Authenticated Users, Users
 * and Guests. It counts a list it cannot read, or a missing list, as readable by others.
 */
#include "platform/password_file.h"

#include <QDir>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace corvanta {

namespace {

// Whether the file's access list lets a broad group read it: everyone, all
// signed-in users, the machine's users, guests. A file in the user's profile
// is the user's (and the administrators') alone unless someone widened it.
bool readableByOthers(const std::wstring& path, QString& who) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A list that cannot be read is reported as readable by others, so the file is refused.
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        who = QStringLiteral("its access list cannot be read");
        return true;
    }
    bool wide = dacl == nullptr;  // no list at all: everyone may do anything
    if (wide) who = QStringLiteral("it has no access list, so everyone can read it");
    const struct {
        const wchar_t* sid;
        const char* name;
    } groups[] = {{L"S-1-1-0", "Everyone"}, {L"S-1-5-11", "Authenticated Users"}, {L"S-1-5-32-545", "Users"},
                  {L"S-1-5-32-546", "Guests"}};
    for (DWORD i = 0; !wide && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Only plain allow entries are checked; deny entries and other entry types are skipped.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) == 0) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        for (const auto& group : groups) {
            PSID known = nullptr;
            // Each group's SID is built from its string form and freed after the compare; a failed
            // conversion just skips that group.
            if (!::ConvertStringSidToSidW(group.sid, &known)) continue;
            if (::EqualSid(sid, known)) {
                wide = true;
                who = QStringLiteral("the group %1 can read it").arg(QLatin1String(group.name));
            }
            ::LocalFree(known);
            if (wide) break;
        }
    }
    ::LocalFree(descriptor);
    return wide;
}

}  // namespace

std::optional<std::string> readPasswordFile(const QString& path, QString& why) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    // Pipes, consoles and devices are refused before their access list is looked at.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        why = QStringLiteral("this is not a file");
        return std::nullopt;
    }
    QString who;
    if (readableByOthers(name, who)) {
        ::CloseHandle(file);
        why = who + QStringLiteral("; keep it in your profile (%APPDATA%\\Corvanta) and remove the other "
                                   "users and groups in its Properties, Security");
        return std::nullopt;
    }
    // One read of at most 4096 bytes: a longer file is cut there. Only the part before the first
    // CR or LF is kept, so "secret\r\nmore" yields "secret", and an empty file yields an empty
    // password.
    std::string text(4096, '\0');
    DWORD got = 0;
    const bool read = ::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    ::CloseHandle(file);
    if (!read) {
        why = QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    text.resize(got);
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace corvanta
