#pragma once
// Sets the TZ the C library's local time follows (nullptr: none); Windows'
// C library takes the name, offset and summer name and its own rules for
// the change.
#include <cstdlib>
#include <ctime>
#include <string>

namespace corvanta::testing {

inline void setTimeZone(const char* zone) {
#ifdef _WIN32
    std::string text = zone != nullptr ? zone : "";
    text = text.substr(0, text.find(','));
    _putenv_s("TZ", text.c_str());
    _tzset();
#else
    if (zone != nullptr) setenv("TZ", zone, 1);
    else unsetenv("TZ");
    tzset();
#endif
}

}  // namespace corvanta::testing
