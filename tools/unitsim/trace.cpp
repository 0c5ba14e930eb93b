/*
 * Makes line traffic readable for a person: visibleBytes() writes each byte as a printable
 * character, a control-character name or hex, and Trace::line() prints one line of local time to
 * the microsecond, direction, description and those bytes. When tracing is disabled, line() prints
 * nothing.
 */
#include "trace.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace corvanta::unitsim {

std::string visibleBytes(std::string_view bytes) {
    static constexpr const char* kNames[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            text += '<';
            text += kNames[byte];
            text += '>';
        } else if (byte < 127 && byte != '<') {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            text += hex;
        }
    }
    return text;
}

void Trace::line(std::string_view direction, std::string_view what, std::string_view bytes) {
    if (!enabled_) return;
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const std::string visible = visibleBytes(bytes);
    // The space before the bytes is left out when there are none.
    std::printf("%02d:%02d:%02d.%06ld %.*s %.*s%s%s\n", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long>(now.tv_usec), static_cast<int>(direction.size()),
                direction.data(), static_cast<int>(what.size()), what.data(),
                visible.empty() ? "" : " ", visible.c_str());
    // Flushed each time so that a watcher sees lines at once even when stdout is a pipe or file.
    std::fflush(stdout);
}

}  // namespace corvanta::unitsim
