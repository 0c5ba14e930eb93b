/*
 * Turns messages on the site's topics into row changes for the rules. heard strips the prefix
 * built in the constructor, splits off the station and sends status, alarm/<row> and
 * conflict/<run> topics to their readers. Each reader appends a RowChange holding a RowRef, or
 * none for a row that went. Status and conflict rows are built by synthetic, and alarm rows from
 * the payload's fields. Two pieces of state last between calls: the runs each station has reported
 * in conflict, and the topics already complained of. A bad payload is therefore reported once,
 * until that topic carries a good one.
 */
#include "notify/site_rows.h"

#include "notify/flat_json.h"
#include "notify/rules.h"
#include "site/site_bus.h"

namespace corvanta::notify {

namespace {

// Maps the bus's three row states to the notifier's words; any other state, an acknowledged
// returned row among them, gives an empty string, which alarm() refuses.
std::string stateOfBus(std::string_view state) {
    if (state == "active-unacknowledged") return "active";
    if (state == "active-acknowledged") return "acknowledged";
    if (state == "returned-unacknowledged") return "returned";
    return {};
}

}  // namespace

// The prefix ends in a slash, so a site named "north" does not take the topics of "northeast".
SiteRows::SiteRows(std::string site) : site_(std::move(site)), prefix_("corvanta/v1/" + site_ + "/") {}

RowRef SiteRows::synthetic(const std::string& station, const std::string& row, const std::string& kind,
                           std::string text, std::string since) const {
    RowRef ref;
    ref.site = site_;
    ref.station = station;
    ref.row = row;
    ref.kind = kind;
    ref.text = std::move(text);
    ref.since = std::move(since);
    ref.state = "active";
    return ref;
}

void SiteRows::heard(std::string_view topic, std::string_view payload, TimePoint now,
                     std::vector<RowChange>& changes, std::vector<std::string>& complaints) {
    // For "corvanta/v1/north/st1/alarm/07" the station is "st1" and the rest is "alarm/07"; a
    // topic with no level after the station is dropped.
    if (!topic.starts_with(prefix_)) return;
    const std::string_view under = topic.substr(prefix_.size());
    const auto slash = under.find('/');
    if (slash == std::string_view::npos) return;
    const std::string station(under.substr(0, slash));
    const std::string_view rest = under.substr(slash + 1);
    // Our own topics, and a name no station may have.
    if (station == "notify" || !validTopicLevel(station)) return;

    std::string why;
    if (rest == "status") {
        status(station, payload, now, changes, why);
    } else if (rest.starts_with("alarm/")) {
        const std::string row(rest.substr(6));
        if (!validTopicLevel(row)) return;
        // An empty payload on an alarm topic means the row went.
        if (payload.empty()) {
            changes.push_back({station, row, std::nullopt});
        } else if (auto ref = alarm(station, row, payload, why)) {
            changes.push_back({station, row, std::move(ref)});
        }
    } else if (rest.starts_with("conflict/")) {
        conflict(station, std::string(rest.substr(9)), payload, now, changes, why);
    } else if (rest == "summary" || rest == "event") {
        // Nothing in them that the rows do not say; read only to tell a
        // station that publishes garbage.
        if (!payload.empty()) readFlatObject(payload, kMaxRowPayloadBytes, why);
    } else {
        // Other subtopics leave before the complaint bookkeeping, so they neither raise a
        // complaint nor take one back.
        return;
    }
    const std::string name(topic);
    // A good message takes back any complaint of this topic, so the next bad payload on it is
    // reported again.
    if (why.empty()) {
        complained_.erase(name);
        return;
    }
    // Once while it stays bad: a broker that keeps the payload hands it over at every connect.
    if (!complained_.insert(name).second) return;
    // Past the bound the set drops the topic name that sorts first, since a std::set keeps its
    // names in order.
    if (complained_.size() > kMaxComplainedTopics) complained_.erase(complained_.begin());
    complaints.push_back(name + ": " + why + "; ignored");
}

// Keeps the two station rows apart. An online status or an empty one clears both; a clean stop
// raises "stopped" and clears "offline"; any other offline status does the reverse.
void SiteRows::status(const std::string& station, std::string_view payload, TimePoint now,
                      std::vector<RowChange>& changes, std::string& why) {
    const auto gone = [&](const char* row) { changes.push_back({station, row, std::nullopt}); };
    if (payload.empty()) {
        gone("offline");
        gone("stopped");
        return;
    }
    const auto object = readFlatObject(payload, kMaxRowPayloadBytes, why);
    if (!object) return;
    const auto online = booleanOf(*object, "online");
    if (!online) {
        why = "a status without \"online\": true or false";
        return;
    }
    if (*online) {
        gone("offline");
        gone("stopped");
        return;
    }
    // Without a since in the payload the row dates from now, written in UTC with offset 0.
    const std::string since = textOf(*object, "since").value_or(rfc3339At(now, 0));
    if (booleanOf(*object, "clean").value_or(false)) {
        gone("offline");
        const std::string reason = textOf(*object, "reason").value_or("");
        changes.push_back({station, "stopped",
                           synthetic(station, "stopped", "station-stopped",
                                     "station stopped" + (reason.empty() ? "" : ": " + reason), since)});
        return;
    }
    gone("stopped");
    // The last will says nothing of when: the notifier hears it when it happens.
    changes.push_back({station, "offline", synthetic(station, "offline", "station-offline", "station offline", since)});
}

// One "conflict" row stands for every run found under a station's name. It goes only when the last
// run is cleared, and each new or repeated run report rewrites its text.
void SiteRows::conflict(const std::string& station, const std::string& run, std::string_view payload, TimePoint now,
                        std::vector<RowChange>& changes, std::string& why) {
    if (!validTopicLevel(run)) return;
    // operator[] makes the entry if it is missing, so clearing a run never heard of still ends
    // with the row going.
    std::set<std::string>& runs = conflicts_[station];
    if (payload.empty()) {
        runs.erase(run);
        if (runs.empty()) {
            conflicts_.erase(station);
            changes.push_back({station, "conflict", std::nullopt});
        }
        return;
    }
    const auto object = readFlatObject(payload, kMaxRowPayloadBytes, why);
    if (!object) return;
    // A station publishes at most a few; a flood of made-up runs is not kept.
    if (runs.size() >= 16 && !runs.contains(run)) return;
    runs.insert(run);
    // Host "h1", port "502" and pid 42 give "another station runs as st1 on h1, 502, pid 42".
    std::string text = "another station runs as " + station;
    if (const auto host = textOf(*object, "host")) text += " on " + *host;
    if (const auto port = textOf(*object, "port")) text += ", " + *port;
    if (const auto pid = numberOf(*object, "pid")) text += ", pid " + std::to_string(*pid);
    changes.push_back({station, "conflict",
                       synthetic(station, "conflict", "conflict", text,
                                 textOf(*object, "since").value_or(rfc3339At(now, 0)))});
}

// A row needs a known state and a since that parses; every other field is optional and falls back
// to empty text or -1.
std::optional<RowRef> SiteRows::alarm(const std::string& station, const std::string& row, std::string_view payload,
                                      std::string& why) const {
    const auto object = readFlatObject(payload, kMaxRowPayloadBytes, why);
    if (!object) return std::nullopt;
    RowRef ref;
    ref.site = site_;
    ref.station = station;
    ref.row = row;
    ref.state = stateOfBus(textOf(*object, "state").value_or(""));
    const auto since = textOf(*object, "since");
    if (ref.state.empty() || !since || !parseRfc3339(*since)) {
        why = "no alarm row (a \"state\" and an RFC 3339 \"since\" are needed)";
        return std::nullopt;
    }
    // Without a kind in the payload the kind comes from the row name, so row "07" becomes alarm.
    ref.kind = textOf(*object, "kind").value_or(kindOfRowName(row));
    // What counts for the rules is the first raising: a row raised again
    // before anyone acknowledged it is the same matter.
    const auto first = textOf(*object, "firstSince");
    // A firstSince that does not parse is passed over in favour of since; it does not refuse the
    // row.
    ref.since = first && parseRfc3339(*first) ? *first : *since;
    ref.unit = static_cast<int>(numberOf(*object, "unit").value_or(-1));
    // Units outside 0 to 63 count as no unit, so rule unit lists never see them.
    if (ref.unit < -1 || ref.unit > 63) ref.unit = -1;
    ref.name = textOf(*object, "name").value_or("");
    ref.text = textOf(*object, "text").value_or("");
    ref.acknowledgedBy = textOf(*object, "acknowledgedBy").value_or("");
    ref.acknowledgedAt = textOf(*object, "acknowledgedAt").value_or("");
    return ref;
}

}  // namespace corvanta::notify
