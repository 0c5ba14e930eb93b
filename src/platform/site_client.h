#pragma once
// The site bus's network end: a libmosquitto client whose own thread does all
// the talking to the broker (connects, reconnects from 1 s up to 30 s, TLS),
// and a sender thread of ours that hands the SiteOutbox's messages over while
// the broker is there. Neither ever holds the line engine: the engine only
// pushes into the outbox and gets commands back through its command queue.
//
// After every connect, once what was in flight at the loss is through, the
// retained topics go out in full, then the waiting stream in order. At most
// kSiteWindow messages are handed to libmosquitto unacknowledged, so what
// waits for a slow or absent broker waits in the bounded outbox, not in the
// library.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "site/site_bus.h"
#include "site/site_outbox.h"

struct mosquitto;
struct mosquitto_message;

namespace corvanta {

inline constexpr int kSiteWindow = 20;

struct SiteClientOptions {
    BrokerAddress broker;
    std::string brokerText;  // as set, for the journal
    std::string prefix;      // corvanta/v1/<site>/<station>/
    std::string clientId;
    std::string username;
    std::string password;
    std::string caFile;  // empty: the system's certificate authorities
    std::string certFile;
    std::string keyFile;
    bool acceptCommands = false;
};

class SiteClient {
public:
    SiteClient(SiteClientOptions options, SiteOutbox& outbox);
    ~SiteClient();
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    // Called on the client's threads; each must return at once.
    std::function<void(const std::string& text)> panelChanged;  // "Site: connected"
    std::function<void(const std::string& event, const std::string& text)> journal;
    std::function<void(SiteCommand command)> command;

    // Starts connecting in the background. False with error when the client
    // cannot even be set up (a certificate file libmosquitto refuses).
    bool start(std::string& error);
    // Lets what waits go for up to grace, says the station is offline, and
    // disconnects. The callbacks are not called after it returns.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
    static void onConnect(mosquitto* mosq, void* self, int rc);
    static void onDisconnect(mosquitto* mosq, void* self, int rc);
    static void onPublish(mosquitto* mosq, void* self, int mid);
    static void onMessage(mosquitto* mosq, void* self, const mosquitto_message* message);
    static void onLog(mosquitto* mosq, void* self, int level, const char* text);

    void run();
    void afterConnect();
    void sendWaiting(std::unique_lock<std::mutex>& lock);
    bool publish(const SiteMessage& message);
    void updatePanel();
    void say(const std::string& event, const std::string& text);

    SiteClientOptions options_;
    SiteOutbox& outbox_;
    mosquitto* mosq_ = nullptr;
    std::thread sender_;
    bool loopStarted_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = true;       // the outbox may hold something
    bool connectEvent_ = false;  // the broker accepted a connect
    bool lostEvent_ = false;     // the connection went
    bool connected_ = false;
    bool ready_ = false;  // the retained topics went after the last connect
    bool everConnected_ = false;
    bool unreachableSaid_ = false;
    bool certificateRejected_ = false;
    std::string refused_;  // the broker's reason for refusing the connect
    int inflight_ = 0;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point connectedAt_{};
    std::chrono::steady_clock::time_point startedAt_{};
    std::string lostReason_;
    std::string panel_;
};

}  // namespace corvanta
