// A webhook: one HTTP(S) POST per message, either the notifier's own JSON
// body for any receiver or ntfy's JSON publish form.
#include "notify/webhook_body.h"

#include "notify/channel.h"
#include "notify/curl_transfer.h"
#include "notify/json_text.h"
#include "notify/message_text.h"

namespace corvanta::notify {

namespace {

// Where the row's words go in ntfy's message, which ntfy keeps to 4096 bytes
// before it turns a message into an attachment.
constexpr std::size_t kNtfyMessageBound = 4000;

// Repeated and escalated messages get ntfy priority 5, raised and held ones 4, and every other
// kind 3.
int ntfyPriority(MessageKind kind) {
    switch (kind) {
    case MessageKind::Escalated:
    case MessageKind::Repeated: return 5;
    case MessageKind::Raised:
    case MessageKind::Held: return 4;
    default: return 3;
    }
}

// Raised, escalated and repeated share one alarm tag; held has its own, and every other kind gets
// the check mark.
const char* ntfyTag(MessageKind kind) {
    switch (kind) {
    case MessageKind::Raised:
    case MessageKind::Escalated:
    case MessageKind::Repeated: return "rotating_light";
    case MessageKind::Held: return "hourglass";
    default: return "white_check_mark";
    }
}

class WebhookChannel : public Channel {
public:
    explicit WebhookChannel(WebhookSettings settings) : settings_(std::move(settings)) { initCurl(); }

    // Builds one POST from the settings and the message, and refuses before any network call when
    // the token, the URL or the format cannot be used.
    SendResult send(const Message& message) override {
        HttpPost post;
        post.tls = settings_.tls;
        post.timeout = settings_.timeout;
        post.url = settings_.url;
        post.headers.push_back("Content-Type: application/json");
        // An Authorization header is sent only when a token is set.
        if (!settings_.token.empty()) {
            // The token is the administrator's, not the bus's, but a line break in it would still make a header.
            if (cleanText(settings_.token, settings_.token.size()) != settings_.token ||
                settings_.token.find(' ') != std::string::npos)
                return {SendOutcome::Failed, "[Webhook." + settings_.name + "] the token holds spaces or control characters"};
            post.headers.push_back("Authorization: Bearer " + settings_.token);
        }
        if (settings_.format == "ntfy") {
            const std::size_t slash = settings_.url.find_last_of('/');
            const std::size_t scheme = settings_.url.find("://");
            if (scheme == std::string::npos || slash <= scheme + 2 || slash + 1 >= settings_.url.size())
                return {SendOutcome::Failed, "[Webhook." + settings_.name + "] the ntfy URL names no topic: " +
                                                 cleanText(settings_.url, 200)};
            post.url = settings_.url.substr(0, slash + 1);
            post.body = ntfyBody(settings_.url.substr(slash + 1), message);
        } else if (settings_.format.empty() || settings_.format == "json") {
            post.body = webhookBody(message);
        } else {
            return {SendOutcome::Failed, "[Webhook." + settings_.name + "] no such Format: " + cleanText(settings_.format, 40)};
        }
        // postHttp's result is passed back as it is.
        return postHttp(post);
    }

private:
    WebhookSettings settings_;
};

}  // namespace

// The message field is the body text cut to kNtfyMessageBound; priority and tag follow the message
// kind.
std::string ntfyBody(const std::string& topic, const Message& message) {
    std::string body = "{\"topic\":" + jsonString(topic);
    body += ",\"title\":" + jsonString(subjectLine(message));
    body += ",\"message\":" + jsonString(cutText(bodyText(message), kNtfyMessageBound));
    body += ",\"priority\":" + std::to_string(ntfyPriority(message.kind));
    body += ",\"tags\":[" + jsonString(ntfyTag(message.kind)) + "]}";
    return body;
}

// Every text field passes through cleanText, with a bound that suits the field, and then
// jsonString, so text from the bus reaches the receiver cut and quoted.
std::string webhookBody(const Message& message) {
    std::string body = "{\"source\":\"corvanta\"";
    body += ",\"kind\":" + jsonString(kindName(message.kind));
    body += ",\"level\":" + std::to_string(message.level);
    body += ",\"rule\":" + jsonString(cleanText(message.rule, 100));
    body += ",\"recipient\":" + jsonString(cleanText(message.recipient, 200));
    body += ",\"title\":" + jsonString(subjectLine(message));
    body += ",\"text\":" + jsonString(bodyText(message));
    body += ",\"heldBack\":" + std::to_string(message.heldBack);
    // rowCount counts every row of the message, while the rows array stops at kRowsListed, so a
    // receiver can tell how many rows were left out.
    body += ",\"rowCount\":" + std::to_string(message.rows.size());
    body += ",\"rows\":[";
    for (std::size_t i = 0; i < message.rows.size() && i < kRowsListed; ++i) {
        const RowRef& row = message.rows[i];
        // A comma goes before every row but the first.
        if (i) body += ',';
        body += "{\"site\":" + jsonString(cleanText(row.site, 100));
        body += ",\"station\":" + jsonString(cleanText(row.station, 100));
        body += ",\"row\":" + jsonString(cleanText(row.row, 100));
        body += ",\"kind\":" + jsonString(cleanText(row.kind, 40));
        // A unit of -1, a row of no unit, is written as JSON null.
        body += ",\"unit\":" + (row.unit >= 0 ? std::to_string(row.unit) : std::string("null"));
        body += ",\"name\":" + jsonString(cleanText(row.name));
        body += ",\"text\":" + jsonString(cleanText(row.text));
        body += ",\"since\":" + jsonString(cleanText(row.since, 40));
        body += ",\"state\":" + jsonString(cleanText(row.state, 40));
        body += ",\"acknowledgedBy\":" + jsonString(cleanText(row.acknowledgedBy, 100));
        body += ",\"acknowledgedAt\":" + jsonString(cleanText(row.acknowledgedAt, 40));
        body += "}";
    }
    body += "]}";
    return body;
}

// The channel takes its own copy of the settings, because its constructor takes them by value.
std::unique_ptr<Channel> makeWebhookChannel(const WebhookSettings& settings) {
    return std::make_unique<WebhookChannel>(settings);
}

}  // namespace corvanta::notify
