// What the broker keeps under the station's prefix, looked at at each
// connect: the rows and units an earlier run left, cleared, and the status,
// where another station publishing under the same prefix shows by its run.
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <string_view>

#include "platform/site_client.h"

namespace corvanta {

void SiteClient::subscribeAtConnect() {
    const std::string commands = options_.prefix + "cmd/+";
    // Retained as published: a command kept on the broker is told
    // apart from one sent now, and refused.
    mosquitto_subscribe_v5(mosq_, nullptr, commands.c_str(), 1, MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    // Another station's status comes here as ours does, told apart by its
    // run; one sent now comes without the retained flag, unlike the one the
    // broker kept. "No local" would not do: the broker tells clients apart
    // by their id, which another station may share.
    for (const std::string& filter : options_.listen)
        mosquitto_subscribe_v5(mosq_, nullptr, filter.c_str(), 1, 0, nullptr);
    const std::string status = options_.prefix + "status";
    statusWentBefore_ = statusSent_;
    mosquitto_subscribe_v5(mosq_, nullptr, status.c_str(), 1, 0, nullptr);
    // What an earlier run left: at QoS 0 the broker writes every retained
    // message at once, so all of them come before the unsubscribe's answer.
    const auto [alarms, units] = staleFilters();
    char* filters[] = {const_cast<char*>(alarms.c_str()), const_cast<char*>(units.c_str())};
    staleTopics_.clear();
    staleUnsubscribeMid_ = -1;
    if (mosquitto_subscribe_multiple(mosq_, &staleSubscribeMid_, 2, filters, 0, 0, nullptr) !=
        MOSQ_ERR_SUCCESS)
        staleSubscribeMid_ = -1;
}

void SiteClient::onSubscribe(mosquitto*, void* self, int mid, int, const int*) {
    auto* client = static_cast<SiteClient*>(self);
    if (mid != client->staleSubscribeMid_ || client->staleSubscribeMid_ < 0) return;
    client->staleSubscribeMid_ = -1;
    const auto [alarms, units] = client->staleFilters();
    char* filters[] = {const_cast<char*>(alarms.c_str()), const_cast<char*>(units.c_str())};
    if (mosquitto_unsubscribe_multiple(client->mosq_, &client->staleUnsubscribeMid_, 2, filters, nullptr) !=
        MOSQ_ERR_SUCCESS)
        client->staleUnsubscribeMid_ = -1;
}

void SiteClient::onUnsubscribe(mosquitto*, void* self, int mid) {
    auto* client = static_cast<SiteClient*>(self);
    if (mid != client->staleUnsubscribeMid_ || client->staleUnsubscribeMid_ < 0) return;
    client->staleUnsubscribeMid_ = -1;
    client->clearStale();
}

void SiteClient::clearStale() {
    // What the station holds now is in the outbox; a topic it has never
    // set, or cleared, is left from an earlier run. Clearing one the
    // station sets meanwhile is harmless: its value goes after the clear.
    // After the offline status nothing more goes.
    if (saidOffline_) staleTopics_.clear();
    for (const std::string& topic : staleTopics_) {
        const auto held = outbox_.retained(topic);
        if (held && !held->empty()) continue;
        publish(SiteMessage{topic, {}, true});
    }
    staleTopics_.clear();
}

void SiteClient::heardStatus(const std::string& payload, bool retained) {
    const auto status = readSiteStatus(payload);
    // Our own offline status at the end comes back too.
    if (!status || stopping_.load(std::memory_order_relaxed)) return;
    // The status the broker kept at our first connect may be an earlier
    // run's. At a reconnect ours was there before: another one in its place
    // was put there since, by another station or as the last will the
    // broker sent when another client with our id took our connection (the
    // broker says nothing else of it). A network that failed leaves the
    // same, and then a new id costs nothing.
    if (retained && !statusWentBefore_) return;
    if (retained && (!status->online || status->run != options_.run)) takenOver_ = true;
    const auto ours = outbox_.retained(options_.prefix + "status");
    const auto tellOurs = [&] {
        if (connected_ && ours && !ours->empty()) publish(SiteMessage{options_.prefix + "status", *ours, true});
    };
    if (!status->online) {
        // Another station under our prefix ended or died and left the topic
        // saying offline; we are still here.
        if (retained) return;
        shared_ = false;
        tellOurs();
        return;
    }
    if (status->run.empty() || status->run == options_.run) return;
    shared_ = true;
    takenOver_ = true;
    if (std::find(otherRuns_.begin(), otherRuns_.end(), status->run) != otherRuns_.end()) return;
    // Each other run is said once; a list that outside input could grow is kept short.
    if (otherRuns_.size() >= 16) otherRuns_.erase(otherRuns_.begin());
    otherRuns_.push_back(status->run);
    say("SITE-CONFLICT", "another station publishes as " + siteAndStation());
    // Sent again once, so that the other one hears of us too; its own
    // answer finds its run known here and goes no further.
    if (!retained) tellOurs();
}

std::string SiteClient::siteAndStation() const {
    std::string text = options_.prefix;
    constexpr std::string_view root = "corvanta/v1/";
    if (text.starts_with(root)) text.erase(0, root.size());
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace corvanta
