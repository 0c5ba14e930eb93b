// What the broker keeps under the station's prefix, looked at at each
// connect before anything goes there: whose the prefix is (the status), and
// the rows and units an earlier run left, cleared once the prefix is ours;
// and what comes in under it: statuses, conflicts, commands.
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <string_view>

#include "platform/site_client.h"
#include "site/site_json.h"

namespace corvanta {

namespace {

// A short list that outside input could otherwise grow: the oldest goes.
void remember(std::vector<std::string>& runs, const std::string& run) {
    if (runs.size() >= 16) runs.erase(runs.begin());
    runs.push_back(run);
}

bool among(const std::vector<std::string>& runs, const std::string& run) {
    return std::find(runs.begin(), runs.end(), run) != runs.end();
}

}  // namespace

void SiteClient::setWill() {
    // A client that may hold the prefix leaves the offline status when it
    // dies; one that another run holds it from leaves its conflict topic
    // cleared, and never touches the holder's status.
    if (statusWill_) {
        const std::string will = SiteBus::offlineStatus();
        const std::string topic = options_.prefix + "status";
        mosquitto_will_set(mosq_, topic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
    } else {
        mosquitto_will_set(mosq_, conflictTopic().c_str(), 0, nullptr, 1, true);
    }
}

void SiteClient::subscribeAtConnect() {
    claim_ = Claim::Undecided;
    looked_ = false;
    lastStatus_.clear();
    // Whose the prefix is, as it changes: a holder that goes, another run
    // that took it in the same moment, a will sent over ours.
    const std::string status = options_.prefix + "status";
    mosquitto_subscribe_v5(mosq_, nullptr, status.c_str(), 1, 0, nullptr);
    // Other stations that want this name say so here; the holder tells its operator.
    const std::string conflicts = options_.prefix + "conflict/+";
    mosquitto_subscribe_v5(mosq_, nullptr, conflicts.c_str(), 1, 0, nullptr);
    for (const std::string& filter : options_.listen)
        mosquitto_subscribe_v5(mosq_, nullptr, filter.c_str(), 1, 0, nullptr);
}

void SiteClient::look() {
    std::vector<std::string> filters = lookFilters();
    std::vector<char*> pointers;
    for (std::string& filter : filters) pointers.push_back(filter.data());
    staleTopics_.clear();
    lookUnsubscribeMid_ = -1;
    if (mosquitto_subscribe_multiple(mosq_, &lookSubscribeMid_, static_cast<int>(pointers.size()), pointers.data(),
                                     0, 0, nullptr) != MOSQ_ERR_SUCCESS)
        lookSubscribeMid_ = -1;
}

void SiteClient::onSubscribe(mosquitto*, void* self, int mid, int, const int*) {
    auto* client = static_cast<SiteClient*>(self);
    if (mid != client->lookSubscribeMid_ || client->lookSubscribeMid_ < 0) return;
    client->lookSubscribeMid_ = -1;
    std::vector<std::string> filters = client->lookFilters();
    std::vector<char*> pointers;
    for (std::string& filter : filters) pointers.push_back(filter.data());
    if (mosquitto_unsubscribe_multiple(client->mosq_, &client->lookUnsubscribeMid_, static_cast<int>(pointers.size()),
                                       pointers.data(), nullptr) != MOSQ_ERR_SUCCESS)
        client->lookUnsubscribeMid_ = -1;
}

void SiteClient::onUnsubscribe(mosquitto*, void* self, int mid) {
    auto* client = static_cast<SiteClient*>(self);
    if (mid != client->lookUnsubscribeMid_ || client->lookUnsubscribeMid_ < 0) return;
    client->lookUnsubscribeMid_ = -1;
    client->looked_ = true;
}

void SiteClient::decide(Clock::time_point now) {
    looked_ = false;
    if (stopping_.load(std::memory_order_relaxed)) return;
    const auto status = readSiteStatus(lastStatus_);
    bool other = status && status->online && !status->run.empty() && status->run != options_.run;
    // A run of this host whose process is gone died where the broker did not
    // see it go (a broker that restarted in between keeps its status and
    // sends no will): it holds nothing.
    if (other && status->pid > 0 && status->host == options_.host && !processRunning(status->pid))
        other = false;
    if (other) {
        holder_ = *status;
        if (!among(saidRuns_, status->run)) {
            remember(saidRuns_, status->run);
            say("SITE-CONFLICT", siteAndStation() + " is held by another station: run " + status->run +
                                     (status->host.empty() ? "" : " on " + status->host) +
                                     (status->port.empty() ? "" : ", " + status->port) +
                                     (status->pid == 0 ? "" : ", pid " + std::to_string(status->pid)) +
                                     (status->since.empty() ? "" : ", online since " + status->since) +
                                     "; this station publishes nothing there until that one is offline (if it "
                                     "is gone for good, clear its retained status)");
        }
        if (statusWill_) switchWill(false, now);
        else refuse(now);
        return;
    }
    if (claim_ == Claim::Holding) {
        // A look again while holding (after another run said it held the
        // prefix too): what that run left is cleared now.
        clearStale();
        return;
    }
    if (!statusWill_) {
        switchWill(true, now);
        return;
    }
    hold();
}

void SiteClient::refuse(Clock::time_point now) {
    claim_ = Claim::Refused;
    ready_ = false;
    staleTopics_.clear();
    nextLook_ = now + kConflictLookEvery;
    if (conflictSet_) return;
    if (conflictSince_.empty()) conflictSince_ = options_.now ? options_.now() : std::string();
    std::string payload = R"({"run":)" + jsonText(options_.run) + R"(,"holderRun":)" + jsonText(holder_.run) +
                          R"(,"host":)" + jsonUtf8Text(options_.host) + R"(,"port":)" + jsonText(options_.portText) +
                          R"(,"pid":)" + std::to_string(options_.pid) + R"(,"since":)" + jsonText(conflictSince_) +
                          "}";
    publish(SiteMessage{conflictTopic(), std::move(payload), true});
    conflictSet_ = true;
}

void SiteClient::hold() {
    claim_ = Claim::Holding;
    if (!holder_.run.empty()) {
        say("SITE-CONFLICT", siteAndStation() + " is free again (run " + holder_.run +
                                 " went offline): this station publishes there from now on");
        holder_ = SiteStatus{};
    }
    if (conflictSet_) {
        publish(SiteMessage{conflictTopic(), {}, true});
        conflictSet_ = false;
    }
    conflictSince_.clear();
    sayWanting();
    clearStale();
    const std::string commands = options_.prefix + "cmd/+";
    // Retained as published: a command kept on the broker is told apart
    // from one sent now, and refused.
    mosquitto_subscribe_v5(mosq_, nullptr, commands.c_str(), 1, MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    afterConnect();
}

void SiteClient::switchWill(bool statusWill, Clock::time_point now) {
    statusWill_ = statusWill;
    switching_ = true;
    // A disconnect that says so drops this connection's will: nothing is
    // published for it.
    mosquitto_disconnect(mosq_);
    setWill();
    nextConnect_ = now;
    // Written at once, the disconnect has closed the socket: connect again in this same turn.
    if (mosquitto_socket(mosq_) < 0) connecting_ = false;
}

void SiteClient::clearStale() {
    // What the station holds now is in the outbox; a topic it has never
    // set, or cleared, is left from an earlier run: the status said no
    // other run is online. Clearing one the station sets meanwhile is
    // harmless: its value goes after the clear. After the offline status
    // nothing more goes.
    if (saidOffline_) staleTopics_.clear();
    for (const std::string& topic : staleTopics_) {
        const auto held = outbox_.retained(topic);
        if (held && !held->empty()) continue;
        publish(SiteMessage{topic, {}, true});
    }
    staleTopics_.clear();
}

void SiteClient::heardStatus(const std::string& payload, bool retained) {
    lastStatus_ = payload;
    if (stopping_.load(std::memory_order_relaxed)) return;
    const auto status = readSiteStatus(payload);
    if (claim_ == Claim::Refused) {
        // The holder went: look again now rather than at the next slow look.
        if (!status || !status->online) nextLook_ = Clock::now();
        return;
    }
    // What the broker kept is for the look; only a status sent now is news.
    if (claim_ != Claim::Holding || retained) return;
    const auto ours = outbox_.retained(options_.prefix + "status");
    if (!status || !status->online) {
        // A last will or an offline status over ours (a run of ours that
        // died late, a client that took our id): we are still here.
        if (connected_ && ours && !ours->empty()) publish(SiteMessage{options_.prefix + "status", *ours, true});
        return;
    }
    if (status->run.empty() || status->run == options_.run) return;
    // Another run took the prefix in the same moment as this one. The
    // lower run keeps it, the same way on both sides: it says it holds it,
    // all its topics again, and clears what the other left; the other
    // leaves the prefix to it.
    if (options_.run < status->run) {
        afterConnect();
        if (lookSubscribeMid_ < 0 && lookUnsubscribeMid_ < 0) look();
        return;
    }
    holder_ = *status;
    if (!among(saidRuns_, status->run)) {
        remember(saidRuns_, status->run);
        say("SITE-CONFLICT", siteAndStation() + " was taken by another station at the same moment: run " +
                                 status->run + (status->host.empty() ? "" : " on " + status->host) +
                                 "; this station publishes nothing there until that one is offline");
    }
    switchWill(false, Clock::now());
}

void SiteClient::heardConflict(const std::string& topic, const std::string& payload) {
    const std::string run = topic.substr(topic.rfind('/') + 1);
    if (run == options_.run || !validTopicLevel(run)) return;
    std::erase_if(wanting_, [&run](const auto& wanting) { return wanting.first == run; });
    if (payload.empty()) return;
    const auto field = [&payload](const char* key) {
        const auto value = payload.size() <= 1024 ? flatField(payload, key) : std::nullopt;
        return value && value->size() <= 255 ? std::string(*value) : std::string();
    };
    const std::string host = field("host"), port = field("port");
    if (wanting_.size() >= 16) wanting_.erase(wanting_.begin());
    wanting_.emplace_back(run, "another station wants to publish as " + siteAndStation() + ": run " + run +
                                   (host.empty() ? "" : " on " + host) + (port.empty() ? "" : ", " + port) +
                                   "; it publishes nothing while this station holds the name");
    sayWanting();
}

void SiteClient::sayWanting() {
    // Said by the holder only, once per run, also for one that waited before this run held the name.
    if (claim_ != Claim::Holding) return;
    for (const auto& [run, text] : wanting_) {
        if (among(saidRuns_, run)) continue;
        remember(saidRuns_, run);
        say("SITE-CONFLICT", text);
    }
}

void SiteClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<SiteClient*>(self);
    const std::string topic = message->topic != nullptr ? message->topic : "";
    const std::string& own = client->options_.prefix;
    const std::string_view body(static_cast<const char*>(message->payload),
                                message->payload != nullptr ? static_cast<std::size_t>(message->payloadlen) : 0);
    if (topic.size() <= own.size() || topic.compare(0, own.size(), own) != 0) {
        // What options.listen asked for beyond the prefix.
        if (client->heard && !client->stopping_.load(std::memory_order_relaxed))
            client->heard(topic, body, message->retain);
        return;
    }
    const std::string_view under = std::string_view(topic).substr(own.size());
    if (under == "status") {
        client->heardStatus(std::string(body), message->retain);
        return;
    }
    if (under.starts_with("conflict/")) {
        client->heardConflict(topic, std::string(body));
        return;
    }
    if (isRowOrUnitTopic(under)) {
        const bool looking = client->lookSubscribeMid_ >= 0 || client->lookUnsubscribeMid_ >= 0;
        if (looking && message->retain && !body.empty() && client->staleTopics_.size() < kMaxStaleTopics)
            client->staleTopics_.push_back(topic);
        return;
    }
    // Commands are the holder's: a station refused the prefix takes none.
    if (client->claim_ != Claim::Holding) return;
    const std::string prefix = own + "cmd/";
    if (topic.compare(0, prefix.size(), prefix) != 0) return;
    const std::string name = topic.substr(prefix.size());
    // Our own answers come back on the same filter.
    if (name == "result") return;
    // Someone clearing a command a broker kept: nothing was asked.
    if (message->retain && body.empty()) return;
    SiteCommand command = readSiteCommand(name, body, message->retain, client->options_.acceptCommands);
    if (client->command) client->command(std::move(command));
}

std::string SiteClient::siteAndStation() const {
    std::string text = options_.prefix;
    constexpr std::string_view root = "corvanta/v1/";
    if (text.starts_with(root)) text.erase(0, root.size());
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace corvanta
