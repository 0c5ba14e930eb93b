#pragma once
// The site bus's network end: a libmosquitto client driven by one thread of
// ours, without the library's own thread. It waits on the client's socket
// and on a signal that the SiteOutbox gives when something starts waiting
// (SiteClientWait, the one piece that differs between systems), reads and writes the socket itself, connects and reconnects from
// 1 s up to 30 s (TLS as well), and hands over everything that waits at each
// wake. While the stream flows it goes in batches, at most one every 100 ms;
// acknowledgements are read as they come. One thread and no hand-over
// between threads: a message costs its write and its acknowledgement's read,
// not a thread switch each.
// It never holds the line engine: the engine only pushes into the outbox and
// gets commands back through its command queue.
//
// After every connect, once what was in flight at the loss is through, the
// retained topics go out in full, then the waiting stream in order. At the
// same connect the client looks at what the broker keeps under its prefix
// and clears the rows and units an earlier run left there, and it listens
// to its own status topic: another station's status there (another run)
// means two stations publish as one, which the journal and the panel say. At most
// kSiteWindow messages are handed to libmosquitto unacknowledged, so what
// waits for a slow or absent broker waits in the bounded outbox, not in the
// library.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/site_client_wait.h"
#include "site/site_bus.h"
#include "site/site_outbox.h"

struct mosquitto;
struct mosquitto_message;

namespace corvanta {

inline constexpr int kSiteWindow = 20;
// Retained topics under the prefix looked at for clearing at one connect;
// past it the rest stay as they are (a station has at most 194 of its own).
inline constexpr std::size_t kMaxStaleTopics = 1000;

struct SiteClientOptions {
    BrokerAddress broker;
    std::string brokerText;  // as set, for the journal
    std::string prefix;      // corvanta/v1/<site>/<station>/
    std::string clientId;
    std::string run;  // this start's, as the status carries it
    std::string username;
    std::string password;
    std::string caFile;  // empty: the system's certificate authorities
    std::string certFile;
    std::string keyFile;
    bool acceptCommands = false;
    // More topic filters subscribed at every connect, whose messages go to
    // heard: a notifier listens to its whole site.
    std::vector<std::string> listen;
    // The retained status a clean stop leaves, asked for at the stop; unset: the offline status.
    std::function<std::string()> stopStatus;
};

// Whether the MQTT library was built with TLS, so that mqtts:// can work.
// The Windows station's is built without it.
bool siteClientHasTls();

class SiteClient {
public:
    SiteClient(SiteClientOptions options, SiteOutbox& outbox);
    ~SiteClient();
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    // Called on the client's thread; each must return at once.
    std::function<void(const std::string& text)> panelChanged;  // "Site: connected"
    std::function<void(const std::string& event, const std::string& text)> journal;
    std::function<void(SiteCommand command)> command;
    // A message under options.listen and outside the prefix.
    std::function<void(const std::string& topic, std::string_view payload, bool retained)> heard;

    // Starts connecting in the background. False with error when the client
    // cannot even be set up (a certificate file libmosquitto refuses).
    bool start(std::string& error);
    // Lets what waits go for up to grace, says the station is offline (its
    // acknowledgement waited for until the grace is over, at least 0.2 s),
    // and disconnects. The callbacks are not called after it returns.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
    using Clock = std::chrono::steady_clock;

    static void onConnect(mosquitto* mosq, void* self, int rc);
    static void onDisconnect(mosquitto* mosq, void* self, int rc);
    static void onPublish(mosquitto* mosq, void* self, int mid);
    static void onMessage(mosquitto* mosq, void* self, const mosquitto_message* message);
    static void onLog(mosquitto* mosq, void* self, int level, const char* text);
    static void onSubscribe(mosquitto* mosq, void* self, int mid, int count, const int* granted);
    static void onUnsubscribe(mosquitto* mosq, void* self, int mid);

    // Sets up mosq_ (callbacks, will, login, TLS) for the client id given.
    bool setUp(const std::string& clientId, std::string& error);
    void subscribeAtConnect();
    void clearStale();
    void heardStatus(const std::string& payload, bool retained);
    // "plant/line-a": the site and station as the prefix names them.
    std::string siteAndStation() const;

    void run();
    void connect(Clock::time_point now);
    // Waits for the socket, the outbox or the next timer, at most until
    // deadline, and lets libmosquitto read and write what is ready.
    void turn(Clock::time_point deadline);
    void afterEvents(Clock::time_point now);
    void afterConnect();
    void sendWaiting(Clock::time_point now);
    void publish(const SiteMessage& message);
    void sayDropped();
    void updatePanel();
    void say(const std::string& event, const std::string& text);

    SiteClientOptions options_;
    SiteOutbox& outbox_;
    mosquitto* mosq_ = nullptr;
    std::thread thread_;
    SiteClientWait wait_;  // woken: the outbox has something; stopped: stop() was called

    std::atomic<bool> stopping_{false};
    std::atomic<long long> graceMs_{0};

    // Only the client's thread touches the rest; libmosquitto calls back on it.
    bool everAttempted_ = false;  // connect_async once, reconnect_async after
    bool connecting_ = false;     // a socket exists or a connect is under way
    Clock::time_point nextConnect_{};
    std::chrono::seconds backoff_{1};
    bool connectEvent_ = false;  // the broker accepted a connect
    bool lostEvent_ = false;     // the connection went
    bool connected_ = false;
    bool ready_ = false;  // the retained topics went after the last connect
    bool drained_ = false;  // the outbox had nothing at the last look, and no wake came since
    bool everConnected_ = false;
    bool unreachableSaid_ = false;
    bool certificateRejected_ = false;
    std::string refused_;  // the broker's reason for refusing the connect
    int inflight_ = 0;
    Clock::time_point connectedAt_{};
    Clock::time_point startedAt_{};
    Clock::time_point lastMisc_{};
    Clock::time_point lastBatch_{};  // when the last batch of the stream went
    bool holding_ = false;  // after a batch: the outbox does not wake the thread
    std::string lostReason_;
    std::string panel_;
    // Clearing what an earlier run left: the retained rows and units the
    // broker handed over after the subscription; the unsubscribe's answer
    // comes after the last of them.
    // The filters those rows and units come under: alarm/+ and unit/+/state.
    std::pair<std::string, std::string> staleFilters() const {
        return {options_.prefix + "alarm/+", options_.prefix + "unit/+/state"};
    }
    int staleSubscribeMid_ = -1;
    int staleUnsubscribeMid_ = -1;
    std::vector<std::string> staleTopics_;
    // Another station publishes under our prefix: the runs heard of, and
    // whether one is there now. Once one is heard of, or the broker says
    // another client took our id, our id is this run's own from the next
    // connect on.
    std::vector<std::string> otherRuns_;
    bool shared_ = false;
    bool takenOver_ = false;
    bool statusSent_ = false;  // our status went to the broker once
    bool statusWentBefore_ = false;  // ... before this connect's subscription
    bool saidOffline_ = false;       // at the end: the offline status went
    bool ownIdOfRun_ = false;
};

}  // namespace corvanta
