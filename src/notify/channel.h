#pragma once
// The ways the notifier reaches a person or another alarm system. The rules
// decide who hears of which row and when; a channel only delivers one
// message and says whether to try again. Plain C++: no Qt.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::notify {

// One Alarm Summary row of one station, as the site bus carries it. Every
// text here came from the network: a channel escapes or cleans it for its
// own format (no new mail header, no broken JSON).
struct RowRef {
    std::string site;
    std::string station;
    std::string row;    // the alarm/<row> name: "07", "05-silent", "line-lost", "log", "polling-stopped", ...
    std::string kind;   // alarm, no-answer, line-silent, line-lost, log, polling, station-offline, conflict
    int unit = -1;      // 0..63; -1 for a row not of one unit
    std::string name;   // the unit's name; may be empty
    std::string text;   // the row's text
    std::string since;  // RFC 3339: when the row was raised
    std::string state;  // as the bus says it: "active", "acknowledged", "returned"
    std::string acknowledgedBy;
    std::string acknowledgedAt;  // RFC 3339; empty until acknowledged
};

enum class MessageKind {
    Raised,        // unacknowledged past the rule's delay: the first message of level 1
    Escalated,     // a further level's first message
    Repeated,      // still unacknowledged after the repeat time
    Acknowledged,  // follow-up to those already told: who acknowledged, when
    Normal,        // follow-up: the row returned to normal (when the rule asks for it)
    Held,          // the flood bound was reached: how many more messages wait
    Resolved,      // for channels that keep alerts open (Alertmanager): the row is acknowledged and normal
};

struct Message {
    MessageKind kind = MessageKind::Raised;
    int level = 1;            // escalation level, from 1
    std::string recipient;    // as a rule writes it: "mailto:ops@plant.example", "webhook:ntfy", "command:sms", "alertmanager:am"
    std::string rule;         // the rule's name ("fire" for [Rule.fire])
    std::vector<RowRef> rows; // one or more rows grouped into one message
    int heldBack = 0;         // Held: messages waiting past the flood bound
};

enum class SendOutcome {
    Sent,
    Retry,   // for now not delivered: server down, time-out, 4xx/5xx, TLS refused; try again later
    Failed,  // never deliverable as written: an invalid recipient, a missing program; do not retry
};

struct SendResult {
    SendOutcome outcome = SendOutcome::Sent;
    std::string detail;  // one line for the journal: the server's answer or the system's reason
};

class Channel {
public:
    virtual ~Channel() = default;
    // Delivers one message; may block up to the channel's time-out, so the
    // notifier calls it from a thread that nothing else waits for.
    virtual SendResult send(const Message& message) = 0;
    // How often a standing row must be posted again so that the far end does
    // not consider it over by itself (Alertmanager); zero: never.
    virtual std::chrono::seconds refreshEvery() const { return std::chrono::seconds{0}; }
};

// Settings of the channels, as notify.conf gives them. Paths are absolute;
// a password is read from its file by the notifier before the channel is made.
struct TlsSettings {
    std::string caFile;   // empty: the system's certificate authorities
};

struct EmailSettings {    // [Email]
    std::string server;   // smtp://host[:port] (STARTTLS when offered, required when Username is set) or smtps://host[:port]
    std::string from;
    std::string username; // empty: no login
    std::string password;
    TlsSettings tls;
    std::chrono::seconds timeout{30};
};

struct WebhookSettings {  // [Webhook.NAME]
    std::string name;
    std::string url;      // http:// or https://
    std::string format;   // "json" (the documented body) or "ntfy"
    std::string token;    // optional bearer token, read from TokenFile
    TlsSettings tls;
    std::chrono::seconds timeout{15};
};

struct CommandSettings {  // [Command.NAME]
    std::string name;
    std::string program;              // absolute path; run directly, never through a shell
    std::vector<std::string> arguments;  // each may hold {recipient}-style fields the channel fills in
    std::chrono::seconds timeout{30};
};

struct AlertmanagerSettings {  // [Alertmanager.NAME]
    std::string name;
    std::string url;      // the Alertmanager's base URL: http://host:9093
    TlsSettings tls;
    std::chrono::seconds timeout{15};
    std::chrono::seconds refresh{60};
};

std::unique_ptr<Channel> makeEmailChannel(const EmailSettings& settings);
std::unique_ptr<Channel> makeWebhookChannel(const WebhookSettings& settings);
std::unique_ptr<Channel> makeCommandChannel(const CommandSettings& settings);
std::unique_ptr<Channel> makeAlertmanagerChannel(const AlertmanagerSettings& settings);

}  // namespace corvanta::notify
