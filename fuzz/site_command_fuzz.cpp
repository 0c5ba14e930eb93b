// Feeds arbitrary payloads to the reader of commands from the site, as any
// client of the broker may publish them. The first byte chooses the topic's
// command name (an unknown one is refused as any other fault) and the retained
// and accepting flags. Whatever it is: a command let through was neither
// retained nor sent to a station that takes none, names a row for ack and
// only for ack, names who sent it, and keeps within the payload's bound.
#include <cstdint>
#include <string_view>

#include "site/site_bus.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanta;
    if (size == 0) return 0;
    static constexpr std::string_view kNames[] = {"ack", "ack-all", "silence", "reboot"};
    const std::string_view name = kNames[data[0] & 3];
    const bool retained = (data[0] & 4) != 0;
    const bool accept = (data[0] & 8) != 0;
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const SiteCommand command = readSiteCommand(name, payload, retained, accept);
    if (command.refused.empty()) {
        check(accept && !retained);
        check(command.name == "ack" ? !command.row.empty() : command.row.empty());
        check(!command.by.empty());
        check(payload.size() <= kMaxSiteCommandBytes);
    }
    // Kept short for the journal, whatever was sent.
    check(command.by.size() <= 64 && command.row.size() <= 16);
    return 0;
}
