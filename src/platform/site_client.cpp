#include "platform/site_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace corvanta {

namespace {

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
constexpr std::chrono::seconds kFirstBackoff{1};
constexpr std::chrono::seconds kLongestBackoff{30};
// The keepalive's ping is checked this often while a socket is open.
constexpr auto kMiscEvery = 1s;
// How often the panel's count of waiting messages is brought up to date
// while there is no broker: nothing else wakes the thread then.
constexpr auto kIdleTurn = 500ms;
// The offline status is waited for at least this long, even once the grace is spent.
constexpr auto kOfflineWait = 200ms;
// While the stream flows it goes in batches, one at most this often: after
// a batch the thread does not listen to the outbox for this long, then sends
// what waits in one wake. The first message after a quiet time goes at once.
// The broker is listened to all along, acknowledgements and commands alike.
constexpr auto kBatchEvery = 100ms;

std::string errorText(int rc) { return rc == MOSQ_ERR_ERRNO ? socketErrorText(errno) : mosquitto_strerror(rc); }

}  // namespace

bool siteClientHasTls() {
    static const bool has = [] {
        initialiseLibrary();
        mosquitto* probe = mosquitto_new(nullptr, true, nullptr);
        if (probe == nullptr) return true;  // no answer now; connecting will say
        // A library without TLS refuses every TLS option as not supported.
        const int rc = mosquitto_tls_opts_set(probe, 1, nullptr, nullptr);
        mosquitto_destroy(probe);
        return rc != MOSQ_ERR_NOT_SUPPORTED;
    }();
    return has;
}

SiteClient::SiteClient(SiteClientOptions options, SiteOutbox& outbox)
    : options_(std::move(options)), outbox_(outbox) {}

SiteClient::~SiteClient() { stop(0ms); }

bool SiteClient::setUp(const std::string& clientId, std::string& error) {
    if (mosq_ == nullptr) mosq_ = mosquitto_new(clientId.c_str(), true, this);
    else if (mosquitto_reinitialise(mosq_, clientId.c_str(), true, this) != MOSQ_ERR_SUCCESS) error = "reinitialise";
    if (mosq_ == nullptr || !error.empty()) {
        error = "the MQTT client cannot be made";
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_max_inflight_messages_set(mosq_, kSiteWindow);
    mosquitto_connect_callback_set(mosq_, &SiteClient::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &SiteClient::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &SiteClient::onPublish);
    mosquitto_message_callback_set(mosq_, &SiteClient::onMessage);
    mosquitto_subscribe_callback_set(mosq_, &SiteClient::onSubscribe);
    mosquitto_unsubscribe_callback_set(mosq_, &SiteClient::onUnsubscribe);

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
            return false;
        }
    }
    return true;
}

bool SiteClient::start(std::string& error) {
    initialiseLibrary();
    if (!setUp(options_.clientId, error)) {
        if (mosq_ != nullptr) mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return false;
    }
    if (std::string reason; !wait_.open(reason)) {
        error = "the MQTT client cannot be made: " + reason;
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return false;
    }
    // The outbox calls this only when something starts waiting after the
    // client found it empty: one wake for a burst of pushes.
    outbox_.setWake([wait = &wait_] { wait->wake(); });
    thread_ = std::thread([this] { run(); });
    return true;
}

void SiteClient::stop(std::chrono::milliseconds grace) {
    if (mosq_ == nullptr) return;
    if (thread_.joinable()) {
        graceMs_.store(grace.count(), std::memory_order_relaxed);
        stopping_.store(true, std::memory_order_release);
        wait_.stop();
        thread_.join();
    }
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    outbox_.disconnected();
    outbox_.setWake(nullptr);
    wait_.close();
}

void SiteClient::run() {
    ::pthread_setname_np(::pthread_self(), "site client");
    startedAt_ = lastMisc_ = Clock::now();
    // Resolving the host and the first connect happen here, never on the engine's thread.
    connect(startedAt_);
    std::optional<Clock::time_point> flushBy, offlineBy;
    for (;;) {
        const auto now = Clock::now();
        if (!flushBy && stopping_.load(std::memory_order_acquire))
            flushBy = now + std::chrono::milliseconds(graceMs_.load(std::memory_order_relaxed));
        afterEvents(now);
        if (flushBy && !offlineBy) {
            // What the station did last still reaches a broker that is there.
            if (!connected_) break;
            // The look at what an earlier run left ends first: its clears go before the offline status.
            const bool looking = staleSubscribeMid_ >= 0 || staleUnsubscribeMid_ >= 0;
            if ((ready_ && inflight_ == 0 && drained_ && !looking) || now >= *flushBy) {
                if (!ready_) break;
                // A clean exit says so before it goes; the last will covers the rest.
                publish(SiteMessage{options_.prefix + "status",
                                    options_.stopStatus ? options_.stopStatus() : SiteBus::offlineStatus(), true});
                saidOffline_ = true;
                offlineBy = std::max(*flushBy, now + kOfflineWait);
            }
        }
        if (offlineBy && (inflight_ == 0 || !connected_ || now >= *offlineBy)) break;

        auto deadline = now + (connected_ ? std::chrono::duration_cast<Clock::duration>(kMiscEvery) : kIdleTurn);
        if (!connecting_ && !flushBy) deadline = std::min(deadline, nextConnect_);
        if (connected_ && !ready_) deadline = std::min(deadline, connectedAt_ + kResendWait);
        if (flushBy) deadline = std::min(deadline, offlineBy ? *offlineBy : *flushBy);
        // A full window or the end does not wait for the next batch.
        holding_ = connected_ && ready_ && !flushBy && inflight_ < kSiteWindow && now - lastBatch_ < kBatchEvery;
        if (holding_) deadline = std::min(deadline, lastBatch_ + kBatchEvery);
        turn(deadline);
    }
    // Sent at once: without a loop thread libmosquitto writes as it is called.
    if (mosquitto_socket(mosq_) >= 0) mosquitto_disconnect(mosq_);
}

void SiteClient::connect(Clock::time_point now) {
    if (takenOver_ && !ownIdOfRun_) {
        // Another client has our id (the same station name and port
        // elsewhere): from now on ours is this run's alone, so neither
        // knocks the other off again.
        ownIdOfRun_ = true;
        std::string error;
        if (!setUp(options_.clientId + "-" + options_.run.substr(0, 8), error)) {
            lostReason_ = error;
            nextConnect_ = now + kLongestBackoff;
            return;
        }
        everAttempted_ = false;
    }
    // The log is read for what a connect tells nowhere else (a rejected
    // certificate), and only then: once connected, libmosquitto would format
    // a line for every message and every acknowledgement.
    mosquitto_log_callback_set(mosq_, &SiteClient::onLog);
    const int rc = everAttempted_
                       ? mosquitto_reconnect_async(mosq_)
                       : mosquitto_connect_async(mosq_, options_.broker.host.c_str(), options_.broker.port, 30);
    everAttempted_ = true;
    if (rc == MOSQ_ERR_SUCCESS) {
        connecting_ = true;
        return;
    }
    if (!certificateRejected_) lostReason_ = errorText(rc);
    nextConnect_ = now + backoff_;
    backoff_ = std::min(backoff_ * 2, kLongestBackoff);
}

void SiteClient::turn(Clock::time_point deadline) {
    const int sock = mosquitto_socket(mosq_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The broker is listened to during a hold too: an acknowledgement left
    // unread when the broker goes would make its message go twice after the
    // next connect. stop() is listened to always.
    const SiteClientWait::Ready ready =
        wait_.wait(sock, sock >= 0 && mosquitto_want_write(mosq_), !holding_,
                   std::chrono::milliseconds(std::clamp<long long>(left, 0, 60'000)));
    if (ready.failed || (!ready.any && !holding_)) return;
    // During a hold only the broker's acknowledgements wake the thread
    // without ending it; the hold's end, a stop or any other turn does.
    const bool ackDuringHold = holding_ && ready.any && !ready.stop && Clock::now() < lastBatch_ + kBatchEvery;
    if ((holding_ && !ackDuringHold) || ready.wake) {
        // After a hold the outbox is looked at whether it signalled or not.
        wait_.takeWake();
        drained_ = false;
    }
    if (sock < 0) return;
    // Either call may find the connection gone; libmosquitto then calls
    // onDisconnect and closes the socket, and the next turn sees no socket.
    if (ready.read) mosquitto_loop_read(mosq_, 1);
    if (ready.write && mosquitto_socket(mosq_) >= 0) mosquitto_loop_write(mosq_, 1);
}

void SiteClient::afterEvents(Clock::time_point now) {
    if (connecting_ && mosquitto_socket(mosq_) < 0) {
        // The connect failed or the connection went: the next try after the backoff.
        connecting_ = false;
        nextConnect_ = now + backoff_;
        backoff_ = std::min(backoff_ * 2, kLongestBackoff);
    }
    if (lostEvent_) {
        lostEvent_ = false;
        if (!connectEvent_) say("SITE-LOST", options_.brokerText + (lostReason_.empty() ? "" : ": " + lostReason_));
    }
    if (connectEvent_) {
        connectEvent_ = false;
        connected_ = true;
        ready_ = false;
        everConnected_ = true;
        certificateRejected_ = false;
        refused_.clear();
        connectedAt_ = now;
        backoff_ = kFirstBackoff;
        mosquitto_log_callback_set(mosq_, nullptr);
        say("SITE-CONNECTED", options_.brokerText);
        subscribeAtConnect();
    }
    if (connected_ && !ready_ && (inflight_ == 0 || now - connectedAt_ >= kResendWait)) afterConnect();
    if (connected_ && ready_ && !drained_ && inflight_ < kSiteWindow) sendWaiting(now);
    if (!connecting_ && !stopping_.load(std::memory_order_relaxed) && now >= nextConnect_) connect(now);
    if (connecting_ && now - lastMisc_ >= kMiscEvery) {
        lastMisc_ = now;
        // The keepalive: a ping when due, the connection dropped when none came back.
        mosquitto_loop_misc(mosq_);
    }
    if (!everConnected_ && !unreachableSaid_ && now - startedAt_ > kUnreachableAfter) {
        unreachableSaid_ = true;
        say("SITE-LOST",
            options_.brokerText + " cannot be reached" + (lostReason_.empty() ? "" : ": " + lostReason_));
    }
    updatePanel();
}

void SiteClient::afterConnect() {
    for (const SiteMessage& message : outbox_.connected()) publish(message);
    statusSent_ = true;
    sayDropped();
    ready_ = connected_;
    drained_ = false;
}

void SiteClient::sendWaiting(Clock::time_point now) {
    // Everything that waits goes in this one turn, as far as the window lets it.
    while (inflight_ < kSiteWindow) {
        std::optional<SiteMessage> message = outbox_.next();
        if (!message) {
            // The outbox wakes us again when the next message comes.
            drained_ = true;
            break;
        }
        lastBatch_ = now;
        publish(*message);
    }
    sayDropped();
}

void SiteClient::publish(const SiteMessage& message) {
    const int rc = mosquitto_publish(mosq_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                     message.payload.empty() ? nullptr : message.payload.data(), 1, message.retained);
    switch (rc) {
    // Refused before libmosquitto took it, and refused the same way every
    // time: trying again would hold up everything behind it for good.
    case MOSQ_ERR_OVERSIZE_PACKET:
        say("SITE-DROPPED", "the broker takes no message this large on " + message.topic);
        return;
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
    case MOSQ_ERR_NOT_SUPPORTED:
        say("SITE-DROPPED", "a message on " + message.topic + " was refused: " + mosquitto_strerror(rc));
        return;
    default:
        // Taken: without a loop thread libmosquitto writes it at once, and a
        // write that finds the connection gone still leaves it queued in the
        // library, which sends it again after the next connect. Handing it
        // over once more would send it twice.
        ++inflight_;
    }
}

void SiteClient::sayDropped() {
    const std::uint64_t dropped = outbox_.takeDropped();
    if (dropped > 0)
        say("SITE-DROPPED", std::to_string(dropped) +
                                " messages that waited for the broker were dropped, the oldest first");
}

void SiteClient::updatePanel() {
    std::string text;
    if (connected_ && ready_ && shared_) text = "Site: another station publishes as " + siteAndStation();
    else if (connected_ && ready_) text = "Site: connected";
    else if (connected_) text = "Site: connecting";
    else if (certificateRejected_) text = "Site: certificate rejected";
    else if (!refused_.empty()) text = "Site: " + refused_;
    else text = "Site: no broker (" + std::to_string(outbox_.waiting()) + " waiting)";
    if (text == panel_) return;
    panel_ = std::move(text);
    if (panelChanged) panelChanged(panel_);
}

void SiteClient::say(const std::string& event, const std::string& text) {
    if (journal) journal(event, text);
}

void SiteClient::onConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<SiteClient*>(self);
    if (rc == 0) client->connectEvent_ = true;
    else client->refused_ = std::string("refused, ") + mosquitto_reason_string(rc);
}

void SiteClient::onDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<SiteClient*>(self);
    client->outbox_.disconnected();
    const bool was = client->connected_ || client->connectEvent_;
    client->connected_ = false;
    client->ready_ = false;
    client->connectEvent_ = false;
    if (was) client->lostEvent_ = true;
    client->staleSubscribeMid_ = client->staleUnsubscribeMid_ = -1;
    client->staleTopics_.clear();
    // A broker that says why: another client connected with our id.
    if (rc == MQTT_RC_SESSION_TAKEN_OVER) client->takenOver_ = true;
    if (!client->certificateRejected_) client->lostReason_ = errorText(rc);
}

void SiteClient::onPublish(mosquitto*, void* self, int) {
    auto* client = static_cast<SiteClient*>(self);
    if (client->inflight_ > 0) --client->inflight_;
}

void SiteClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<SiteClient*>(self);
    const std::string topic = message->topic != nullptr ? message->topic : "";
    const std::string& own = client->options_.prefix;
    if (topic.size() <= own.size() || topic.compare(0, own.size(), own) != 0) {
        if (client->heard && !client->stopping_.load(std::memory_order_relaxed))
            client->heard(topic, std::string_view(static_cast<const char*>(message->payload),
                                                  message->payload != nullptr ? static_cast<std::size_t>(message->payloadlen) : 0),
                          message->retain);
        return;
    }
    const std::string_view under = std::string_view(topic).substr(own.size());
    const std::string_view body(static_cast<const char*>(message->payload),
                                message->payload != nullptr ? static_cast<std::size_t>(message->payloadlen) : 0);
    if (under == "status") {
        client->heardStatus(std::string(body), message->retain);
        return;
    }
    if (isRowOrUnitTopic(under)) {
        const bool looking = client->staleSubscribeMid_ >= 0 || client->staleUnsubscribeMid_ >= 0;
        if (looking && message->retain && !body.empty() && client->staleTopics_.size() < kMaxStaleTopics)
            client->staleTopics_.push_back(topic);
        return;
    }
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

void SiteClient::onLog(mosquitto*, void* self, int, const char* text) {
    if (text == nullptr) return;
    // libmosquitto tells a failed certificate check only in its log.
    if (std::strstr(text, "certificate verify failed") == nullptr) return;
    auto* client = static_cast<SiteClient*>(self);
    client->certificateRejected_ = true;
    client->lostReason_ = "the broker's certificate was rejected";
}

}  // namespace corvanta
