// What comes from outside to the site bus, read: the broker's address from
// the settings, a status under the station's prefix, a command.
#include "site/site_bus.h"
#include "site/utf8_text.h"
#include "site/site_json.h"

namespace corvanta {

// The defaults come from BrokerAddress; only mqtts changes them, to TLS and port 8883, before an
// explicit port may replace the port.
std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string& why) {
    BrokerAddress address;
    if (url.substr(0, 7) == "mqtt://") {
        url.remove_prefix(7);
    } else if (url.substr(0, 8) == "mqtts://") {
        url.remove_prefix(8);
        address.tls = true;
        address.port = 8883;
    } else {
        why = "the broker is mqtt://host:1883 or mqtts://host:8883";
        return std::nullopt;
    }
    if (!url.empty() && url.back() == '/') url.remove_suffix(1);
    if (url.find_first_of("/@?#") != std::string_view::npos) {
        why = "the broker is a host and a port only (a user name and password have settings of their own)";
        return std::nullopt;
    }
    std::string_view port;
    // A bracketed IPv6 host keeps its colons: [::1]:1884 gives host ::1 and port 1884, while []
    // leaves an empty host that is refused below.
    if (!url.empty() && url.front() == '[') {
        const auto close = url.find(']');
        if (close == std::string_view::npos) {
            why = "the IPv6 address has no closing ]";
            return std::nullopt;
        }
        address.host = std::string(url.substr(1, close - 1));
        const auto rest = url.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                why = "a port follows the host after a colon";
                return std::nullopt;
            }
            port = rest.substr(1);
            // A colon with nothing after it becomes a non-digit, so the port check refuses it
            // instead of keeping the default port.
            if (port.empty()) port = "x";
        }
    } else {
        // Without brackets the first colon splits host from port. A bare ::1 leaves an empty host,
        // and a:b:c gets port b:c, which fails the digit check.
        const auto colon = url.find(':');
        address.host = std::string(url.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = url.substr(colon + 1);
            if (port.empty()) port = "x";
        }
    }
    if (address.host.empty()) {
        why = "the broker's host is missing";
        return std::nullopt;
    }
    if (!port.empty()) {
        int value = 0;
        for (const char c : port) {
            // Stopping once the value passes 65535 keeps a long digit string from overflowing:
            // 999999 stops after 99999. Leading zeros pass, so 0080 is port 80, and 0 is refused.
            if (c < '0' || c > '9' || value > 65535) {
                value = -1;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) {
            why = "the port is a number from 1 to 65535";
            return std::nullopt;
        }
        address.port = value;
    }
    return address;
}

// Finds the first "key": anywhere in the payload, with no space before the value, and returns a
// view into payload itself.
std::optional<std::string_view> flatField(std::string_view payload, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\":";
    const auto at = payload.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = payload.substr(at + quoted.size());
    if (!rest.empty() && rest.front() == '"') {
        const auto close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view text = rest.substr(1, close - 1);
        // Read into the journal and the panel: no escapes, no control characters.
        for (const char c : text)
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        return text;
    }
    // Otherwise up to 19 leading digits are the value and the rest is ignored: "pid":1234} gives
    // 1234. A value that starts with anything but a digit or a quote, such as true or -1, gives
    // none.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 19 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    return rest.substr(0, digits);
}

std::optional<SiteStatus> readSiteStatus(std::string_view payload) {
    // Only our own shape is read: the fields this station writes, no nesting.
    if (payload.size() > 4096 || payload.empty() || payload.front() != '{') return std::nullopt;
    SiteStatus status;
    // online must be present; if both true and false appear, true wins because it is looked for
    // first.
    if (payload.find(R"("online":true)") != std::string_view::npos) status.online = true;
    else if (payload.find(R"("online":false)") == std::string_view::npos) return std::nullopt;
    status.clean = !status.online && payload.find(R"("clean":true)") != std::string_view::npos;
    // A run field that is present but unreadable or longer than 64 bytes makes the whole status
    // unreadable.
    if (payload.find(R"("run":")") != std::string_view::npos) {
        const auto run = flatField(payload, "run");
        if (!run || run->size() > 64) return std::nullopt;
        status.run = std::string(*run);
    }
    // What tells a person which station holds the prefix; absent from older stations.
    for (const auto& [key, target] : {std::pair{"since", &status.since}, std::pair{"host", &status.host},
                                      std::pair{"port", &status.port}}) {
        const auto value = flatField(payload, key);
        // since, host and port are optional: when one is unreadable or longer than 255 bytes, it
        // is left empty and the status is still read.
        if (value && value->size() <= 255) *target = std::string(*value);
    }
    if (const auto pid = flatField(payload, "pid")) status.pid = std::stoll(std::string(*pid));
    return status;
}

bool isRowOrUnitTopic(std::string_view topic) {
    // alarm/07 checks 07 as a topic level; unit/<level>/state checks what lies between the two
    // fixed parts.
    if (topic.starts_with("alarm/")) return validTopicLevel(topic.substr(6));
    if (!topic.starts_with("unit/") || !topic.ends_with("/state")) return false;
    const auto level = topic.substr(5, topic.size() - 5 - 6);
    return validTopicLevel(level);
}

SiteCommand readSiteCommand(std::string_view name, std::string_view payload, bool retained, bool acceptCommands) {
    SiteCommand command;
    command.name = std::string(name);
    // The fields are read before any check, so even a refused command carries its by, row and id
    // into the journal.
    const auto fields = parseFlatJsonObject(payload, kMaxSiteCommandBytes);
    if (fields) {
        if (const auto by = fields->find("by"); by != fields->end()) command.by = by->second;
        if (const auto row = fields->find("row"); row != fields->end()) command.row = row->second;
        if (const auto id = fields->find("id"); id != fields->end()) command.id = id->second;
    }
    // Checked in this order so that the reason is the one that matters most.
    if (retained) {
        command.refused = "a retained command is never carried out";
    } else if (command.name != "ack" && command.name != "ack-all" && command.name != "silence") {
        command.refused = "there is no command " + jsonText(command.name) + " (ack, ack-all, silence)";
    } else if (!acceptCommands) {
        command.refused = "this station takes no commands (AcceptCommands is false)";
    } else if (!fields) {
        command.refused = payload.size() > kMaxSiteCommandBytes
                              ? "the command is longer than " + std::to_string(kMaxSiteCommandBytes) + " bytes"
                              : std::string("the command is not a JSON object of texts");
    } else if (const auto idLength = utf8Characters(command.id); !idLength || *idLength > 64) {
        // An absent id is empty and passes; the limit counts characters, not bytes.
        command.refused = "\"id\" is at most 64 characters";
    } else if (!validTopicLevel(command.by)) {
        command.refused = "\"by\" must name who sends it (1 to 64 characters)";
    } else if (command.name == "ack" && command.row.empty()) {
        command.refused = "\"row\" is missing";
    } else if (command.name != "ack" && fields->count("row") != 0) {
        // An empty row refuses ack-all and silence too; a null row is left out of fields and
        // passes.
        command.refused = "\"row\" belongs to ack only";
    } else {
        // The map is sorted by key and each unknown key overwrites the reason, so the last unknown
        // key in key order is the one named.
        for (const auto& field : *fields)
            if (field.first != "row" && field.first != "by" && field.first != "id") command.refused = "unknown field \"" + field.first + "\"";
    }
    // What is not carried out is still journalled; keep it short and printable.
    cutToCharacters(command.by, 64);
    cutToCharacters(command.row, 16);
    cutToCharacters(command.id, 64);
    // Cutting comes after the checks, so the refusal for an unknown command quotes its name in
    // full.
    cutToCharacters(command.name, 64);
    return command;
}

}  // namespace corvanta
