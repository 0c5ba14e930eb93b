// Alertmanager's API v2: one alert per row, its labels naming the row so
// that Alertmanager's grouping, silences and routes can work on them. An
// alert without news ends by itself at its endsAt, so a standing row is
// posted again every refresh with an endsAt a few refreshes ahead; the
// Resolved message ends it at once.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "notify/channel.h"
#include "notify/curl_transfer.h"
#include "notify/json_text.h"
#include "notify/message_text.h"

namespace corvanta::notify {

namespace {

// A standing row stays open this many refreshes after its last post, so
// one lost or late post does not resolve it.
constexpr int kRefreshesAhead = 3;

std::string rfc3339(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

int digits(std::string_view text, std::size_t from, std::size_t count, bool& ok) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The instant of an RFC 3339 time ("2026-12-14T02:10:00+01:00", fractions
// allowed); false when the text is not one, so a garbled time from the bus
// is left out rather than making Alertmanager refuse the whole post.
bool parseTime(std::string_view text, std::time_t& when) {
    bool ok = text.size() >= 20 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == 't') &&
              text[13] == ':' && text[16] == ':';
    if (!ok) return false;
    std::tm fields{};
    fields.tm_year = digits(text, 0, 4, ok) - 1900;
    fields.tm_mon = digits(text, 5, 2, ok) - 1;
    fields.tm_mday = digits(text, 8, 2, ok);
    fields.tm_hour = digits(text, 11, 2, ok);
    fields.tm_min = digits(text, 14, 2, ok);
    fields.tm_sec = digits(text, 17, 2, ok);
    if (!ok || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 60)
        return false;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == first) return false;
    }
    long offset = 0;
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        offset = (digits(zone, 1, 2, ok) * 60 + digits(zone, 4, 2, ok)) * 60L * (zone[0] == '-' ? -1 : 1);
        if (!ok) return false;
    } else {
        return false;
    }
    when = timegm(&fields) - offset;
    return true;
}

std::string label(const char* name, const std::string& value) {
    return std::string(",\"") + name + "\":" + jsonString(value);
}

class AlertmanagerChannel : public Channel {
public:
    explicit AlertmanagerChannel(AlertmanagerSettings settings) : settings_(std::move(settings)) { initCurl(); }

    SendResult send(const Message& message) override {
        // The flood bound's note has no row: Alertmanager's own grouping has the rows already.
        if (message.rows.empty()) return {SendOutcome::Sent, "no row to post"};
        std::string url = settings_.url;
        while (!url.empty() && url.back() == '/') url.pop_back();
        HttpPost post;
        post.url = url + "/api/v2/alerts";
        post.tls = settings_.tls;
        post.timeout = settings_.timeout;
        post.headers.push_back("Content-Type: application/json");
        post.body = alerts(message, std::time(nullptr));
        return postHttp(post);
    }

    std::chrono::seconds refreshEvery() const override { return settings_.refresh; }

private:
    std::string alerts(const Message& message, std::time_t now) const {
        const bool resolved = message.kind == MessageKind::Resolved;
        const std::time_t ends = resolved ? now : now + kRefreshesAhead * std::max<std::int64_t>(1, settings_.refresh.count());
        std::string body = "[";
        for (const RowRef& row : message.rows) {
            if (body.size() > 1) body += ',';
            // Alertmanager takes an empty label as no label; a row not of one unit has none.
            body += "{\"labels\":{\"alertname\":\"corvanta\"";
            body += label("site", cleanText(row.site, 100));
            body += label("station", cleanText(row.station, 100));
            if (row.unit >= 0) {
                char unit[16];
                std::snprintf(unit, sizeof unit, "%02d", row.unit);
                body += label("unit", unit);
            }
            body += label("row", cleanText(row.row, 100));
            body += label("kind", cleanText(row.kind, 40));
            body += "},\"annotations\":{\"text\":" + jsonString(cleanText(row.text));
            body += label("name", cleanText(row.name));
            body += label("summary", rowTitle(row));
            body += label("state", rowState(message.kind, row));
            body += "}";
            std::time_t since = 0;
            // A start after the end (a station's clock ahead of ours) would be refused.
            if (parseTime(row.since, since) && since <= now) body += ",\"startsAt\":" + jsonString(rfc3339(since));
            body += ",\"endsAt\":" + jsonString(rfc3339(ends)) + "}";
        }
        body += "]";
        return body;
    }

    AlertmanagerSettings settings_;
};

}  // namespace

std::unique_ptr<Channel> makeAlertmanagerChannel(const AlertmanagerSettings& settings) {
    return std::make_unique<AlertmanagerChannel>(settings);
}

}  // namespace corvanta::notify
