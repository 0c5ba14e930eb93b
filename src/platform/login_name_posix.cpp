/*
 * Looks up the effective user in the password database with the reentrant call; a lookup error, no
 * entry or an empty name gives "uid N", such as "uid 1001".
 */
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/line_engine.h"

namespace corvanta {

std::string processLoginName() {
    const uid_t uid = ::geteuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

}  // namespace corvanta
