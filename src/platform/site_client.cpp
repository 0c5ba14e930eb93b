#include "platform/site_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstring>

namespace corvanta {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What libmosquitto keeps of its library state is set up once per process.
void initialiseLibrary() {
    static const int done = mosquitto_lib_init();
    (void)done;
}

// Messages that were in flight when the connection went are sent again by
// libmosquitto itself; the retained topics wait for them, so that an older
// value sent again never lands after the current one. A broker that never
// acknowledges them does not hold the rest back for longer than this.
constexpr auto kResendWait = 5s;
// Without a first connect for this long, the journal says the broker cannot be reached.
constexpr auto kUnreachableAfter = 5s;

}  // namespace

SiteClient::SiteClient(SiteClientOptions options, SiteOutbox& outbox)
    : options_(std::move(options)), outbox_(outbox) {}

SiteClient::~SiteClient() { stop(0ms); }

bool SiteClient::start(std::string& error) {
    initialiseLibrary();
    mosq_ = mosquitto_new(options_.clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
        error = "the MQTT client cannot be made";
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_max_inflight_messages_set(mosq_, kSiteWindow);
    mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
    mosquitto_connect_callback_set(mosq_, &SiteClient::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &SiteClient::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &SiteClient::onPublish);
    mosquitto_message_callback_set(mosq_, &SiteClient::onMessage);
    mosquitto_log_callback_set(mosq_, &SiteClient::onLog);

    const std::string will = SiteBus::offlineStatus();
    const std::string statusTopic = options_.prefix + "status";
    mosquitto_will_set(mosq_, statusTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
    if (!options_.username.empty() || !options_.password.empty()) {
        mosquitto_username_pw_set(mosq_, options_.username.empty() ? nullptr : options_.username.c_str(),
                                  options_.password.empty() ? nullptr : options_.password.c_str());
    }
    if (options_.broker.tls) {
        const char* caFile = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
        const char* caPath = options_.caFile.empty() ? "/etc/ssl/certs" : nullptr;
        const int rc = mosquitto_tls_set(mosq_, caFile, caPath,
                                         options_.certFile.empty() ? nullptr : options_.certFile.c_str(),
                                         options_.keyFile.empty() ? nullptr : options_.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = std::string("the TLS files cannot be used: ") + mosquitto_strerror(rc);
            mosquitto_destroy(mosq_);
            mosq_ = nullptr;
            return false;
        }
    }
    startedAt_ = Clock::now();
    outbox_.setWake([this] {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        wake_.notify_one();
    });
    sender_ = std::thread([this] { run(); });
    return true;
}

void SiteClient::stop(std::chrono::milliseconds grace) {
    if (mosq_ == nullptr) return;
    {
        std::unique_lock lock(mutex_);
        pending_ = true;
        wake_.notify_one();
        // What the station did last still reaches a broker that is there.
        wake_.wait_for(lock, grace, [this] { return !connected_ || (ready_ && inflight_ == 0 && !pending_); });
        stopping_ = true;
    }
    wake_.notify_one();
    if (sender_.joinable()) sender_.join();

    bool online = false;
    {
        std::lock_guard lock(mutex_);
        online = connected_ && ready_;
    }
    if (online) {
        // A clean exit says so before it goes; the last will covers the rest.
        const std::string offline = SiteBus::offlineStatus();
        const std::string topic = options_.prefix + "status";
        std::unique_lock lock(mutex_);
        ++inflight_;
        lock.unlock();
        const int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(offline.size()),
                                         offline.data(), 1, true);
        lock.lock();
        if (rc != MOSQ_ERR_SUCCESS) --inflight_;
        wake_.wait_for(lock, std::max(grace, std::chrono::milliseconds(200)), [this] { return inflight_ == 0 || !connected_; });
    }
    mosquitto_disconnect(mosq_);
    if (loopStarted_) mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    outbox_.disconnected();
    outbox_.setWake(nullptr);
}

void SiteClient::run() {
    // Resolving the host and the first connect happen here, never on the engine's thread.
    const int rc = mosquitto_connect_async(mosq_, options_.broker.host.c_str(), options_.broker.port, 30);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::lock_guard lock(mutex_);
        lostReason_ = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    }
    // The library's thread retries the connect, with the backoff set above.
    loopStarted_ = mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;

    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, 250ms, [this] {
            return stopping_ || connectEvent_ || lostEvent_ || (connected_ && !ready_ && inflight_ == 0) ||
                   (connected_ && ready_ && pending_ && inflight_ < kSiteWindow);
        });
        if (stopping_) break;
        if (lostEvent_) {
            lostEvent_ = false;
            if (!connectEvent_) {
                const std::string reason = lostReason_;
                lock.unlock();
                say("SITE-LOST", options_.brokerText + (reason.empty() ? "" : ": " + reason));
                lock.lock();
            }
        }
        if (connectEvent_) {
            connectEvent_ = false;
            connected_ = true;
            ready_ = false;
            everConnected_ = true;
            certificateRejected_ = false;
            refused_.clear();
            connectedAt_ = Clock::now();
            lock.unlock();
            say("SITE-CONNECTED", options_.brokerText);
            const std::string commands = options_.prefix + "cmd/+";
            // Retained as published: a command kept on the broker is told
            // apart from one sent now, and refused.
            mosquitto_subscribe_v5(mosq_, nullptr, commands.c_str(), 1, MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
            lock.lock();
        }
        if (connected_ && !ready_ && (inflight_ == 0 || Clock::now() - connectedAt_ > kResendWait)) {
            lock.unlock();
            afterConnect();
            lock.lock();
        }
        if (connected_ && ready_) sendWaiting(lock);
        if (!everConnected_ && !unreachableSaid_ && Clock::now() - startedAt_ > kUnreachableAfter) {
            unreachableSaid_ = true;
            const std::string reason = lostReason_;
            lock.unlock();
            say("SITE-LOST", options_.brokerText + " cannot be reached" + (reason.empty() ? "" : ": " + reason));
            lock.lock();
        }
        lock.unlock();
        updatePanel();
        lock.lock();
        wake_.notify_all();  // stop() waits on the same condition
    }
}

void SiteClient::afterConnect() {
    for (const SiteMessage& message : outbox_.connected()) {
        if (!publish(message)) break;
    }
    const std::uint64_t dropped = outbox_.takeDropped();
    if (dropped > 0)
        say("SITE-DROPPED", std::to_string(dropped) +
                                " messages that waited for the broker were dropped, the oldest first");
    std::lock_guard lock(mutex_);
    if (connected_) ready_ = true;
    pending_ = true;
}

void SiteClient::sendWaiting(std::unique_lock<std::mutex>& lock) {
    while (connected_ && ready_ && inflight_ < kSiteWindow) {
        // Cleared before looking: a push after this sets it again.
        pending_ = false;
        lock.unlock();
        std::optional<SiteMessage> message = outbox_.next();
        if (!message) {
            lock.lock();
            break;
        }
        if (!publish(*message)) {
            // Tried again at the next turn, or after the next connect.
            outbox_.putBack(std::move(*message));
            lock.lock();
            break;
        }
        lock.lock();
        pending_ = true;
    }
    lock.unlock();
    const std::uint64_t dropped = outbox_.takeDropped();
    if (dropped > 0)
        say("SITE-DROPPED", std::to_string(dropped) +
                                " messages that waited for the broker were dropped, the oldest first");
    lock.lock();
}

bool SiteClient::publish(const SiteMessage& message) {
    {
        std::lock_guard lock(mutex_);
        ++inflight_;
    }
    const int rc = mosquitto_publish(mosq_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                     message.payload.empty() ? nullptr : message.payload.data(), 1, message.retained);
    if (rc == MOSQ_ERR_SUCCESS) return true;
    std::lock_guard lock(mutex_);
    --inflight_;
    return false;
}

void SiteClient::updatePanel() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (connected_ && ready_) text = "Site: connected";
        else if (connected_) text = "Site: connecting";
        else if (certificateRejected_) text = "Site: certificate rejected";
        else if (!refused_.empty()) text = "Site: " + refused_;
    }
    if (text.empty()) text = "Site: no broker (" + std::to_string(outbox_.waiting()) + " waiting)";
    if (text == panel_) return;
    panel_ = text;
    if (panelChanged) panelChanged(text);
}

void SiteClient::say(const std::string& event, const std::string& text) {
    if (journal) journal(event, text);
}

void SiteClient::onConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<SiteClient*>(self);
    {
        std::lock_guard lock(client->mutex_);
        if (rc == 0) {
            client->connectEvent_ = true;
        } else {
            client->refused_ = std::string("refused, ") + mosquitto_reason_string(rc);
        }
    }
    client->wake_.notify_one();
}

void SiteClient::onDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<SiteClient*>(self);
    client->outbox_.disconnected();
    {
        std::lock_guard lock(client->mutex_);
        const bool was = client->connected_ || client->connectEvent_;
        client->connected_ = false;
        client->ready_ = false;
        client->connectEvent_ = false;
        if (was) {
            client->lostEvent_ = true;
            client->lostReason_ = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        }
    }
    client->wake_.notify_one();
}

void SiteClient::onPublish(mosquitto*, void* self, int) {
    auto* client = static_cast<SiteClient*>(self);
    bool wake = false;
    {
        std::lock_guard lock(client->mutex_);
        if (client->inflight_ > 0) --client->inflight_;
        // Only a full window or waiting for none in flight keeps anyone
        // waiting: waking the sender for every acknowledgement costs a
        // thread switch per message.
        wake = client->inflight_ == kSiteWindow - 1 || client->inflight_ == 0;
    }
    if (wake) client->wake_.notify_all();
}

void SiteClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<SiteClient*>(self);
    const std::string prefix = client->options_.prefix + "cmd/";
    const std::string topic = message->topic != nullptr ? message->topic : "";
    if (topic.compare(0, prefix.size(), prefix) != 0) return;
    const std::string name = topic.substr(prefix.size());
    // Our own answers come back on the same filter.
    if (name != "ack" && name != "ack-all" && name != "silence") return;
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   message->payload != nullptr ? static_cast<std::size_t>(message->payloadlen) : 0);
    SiteCommand command = readSiteCommand(name, payload, message->retain, client->options_.acceptCommands);
    if (client->command) client->command(std::move(command));
}

void SiteClient::onLog(mosquitto*, void* self, int, const char* text) {
    if (text == nullptr) return;
    // libmosquitto tells a failed certificate check only in its log.
    if (std::strstr(text, "certificate verify failed") == nullptr) return;
    auto* client = static_cast<SiteClient*>(self);
    {
        std::lock_guard lock(client->mutex_);
        client->certificateRejected_ = true;
        client->lostReason_ = "the broker's certificate was rejected";
    }
    client->wake_.notify_one();
}

}  // namespace corvanta
