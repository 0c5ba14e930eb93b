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
// One publisher per station name. After every connect, once what was in
// flight at the loss is through and the station has a status to give, the
// client looks at what the broker keeps under its prefix (the status, the
// rows and units) before it publishes or clears anything there. While
// another run's status says online, the prefix is that run's: this client
// publishes nothing under it but its own conflict/<run> topic, takes no
// commands, journals SITE-CONFLICT once with the holder's details, shows it
// on the panel, and looks again every 30 s and whenever the holder's status
// changes; it takes the prefix once the holder is offline. Holding it, the
// client clears the rows and units left there by an earlier run (none is
// live: the status said so) and publishes the retained topics in full, then
// the waiting stream in order. The holder listens to conflict/+ and says
// when another station wants its name.
//
// The last will goes with the connection and is fixed at the connect: the
// offline status while the client may hold the prefix, an empty conflict
// topic while another run holds it. A client that finds the other case
// leaves cleanly (which drops the will) and connects again at once with the
// right one. Its id names the host and the line, so the same station
// started again after a crash takes over its dead run's connection: the
// broker sends that run's will at once and the new run holds the prefix
// without waiting. A dead station elsewhere is found out by the keepalive,
// within one and a half times kSiteKeepalive. At most kSiteWindow messages
// are handed to libmosquitto unacknowledged, so what waits for a slow or
// absent broker waits in the bounded outbox, not in the library.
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
inline constexpr std::chrono::seconds kSiteKeepalive{10};
// While another run holds the prefix, how often the client looks again
// without having heard its status change.
inline constexpr std::chrono::seconds kConflictLookEvery{30};
// Retained topics under the prefix looked at for clearing at one connect;
// past it the rest stay as they are (a station has at most 194 of its own).
inline constexpr std::size_t kMaxStaleTopics = 1000;

struct SiteClientOptions {
    BrokerAddress broker;
    std::string brokerText;  // as set, for the journal
    std::string prefix;      // corvanta/v1/<site>/<station>/
    std::string clientId;
    std::string run;  // this start's, as the status carries it
    // Who this station is, for its conflict topic: host, "Com 2", process.
    std::string host;
    std::string portText;
    long long pid = 0;
    // The time now as RFC 3339 with the local offset.
    std::function<std::string()> now;
    std::string username;
    std::string password;
    std::string caFile;  // empty: the system's certificate authorities
    std::string certFile;
    std::string keyFile;
    bool acceptCommands = false;
    // More topic filters subscribed at every connect, whose messages go to
    // heard: a notifier listens to its whole site.
    std::vector<std::string> listen;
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
    // Lets what waits go for up to grace, says the station is offline with
    // offline as its status when it holds the prefix (none when empty: a
    // client that another for the same run follows), or clears its conflict
    // topic when it does not, the acknowledgement waited for until the grace
    // is over, at least 0.2 s, and disconnects. The callbacks are not called
    // after it returns.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000),
              std::string offline = SiteBus::offlineStatus());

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
    void setWill();
    void subscribeAtConnect();
    // Looks at what the broker keeps under the prefix; decide() follows the answer.
    void look();
    void decide(Clock::time_point now);
    void hold();
    void refuse(Clock::time_point now);
    // Leaves cleanly and connects again at once with the other will.
    void switchWill(bool statusWill, Clock::time_point now);
    void clearStale();
    void heardStatus(const std::string& payload, bool retained);
    void heardConflict(const std::string& topic, const std::string& payload);
    void sayWanting();
    std::string conflictTopic() const { return options_.prefix + "conflict/" + options_.run; }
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
    // The look at what the broker keeps under the prefix: everything
    // retained one level down (the status) and the rows and units, at QoS 0
    // so that the broker writes them all before the unsubscribe's answer.
    std::vector<std::string> lookFilters() const {
        return {options_.prefix + "+", options_.prefix + "alarm/+", options_.prefix + "unit/+/state"};
    }
    int lookSubscribeMid_ = -1;
    int lookUnsubscribeMid_ = -1;
    bool looked_ = false;      // the look's answer came: decide()
    std::string lastStatus_;   // the prefix's status as last heard since the connect
    std::vector<std::string> staleTopics_;

    enum class Claim { Undecided, Holding, Refused };
    Claim claim_ = Claim::Undecided;
    bool statusWill_ = true;   // the will of this connection is the offline status
    bool switching_ = false;   // a disconnect of our own, to connect again with the other will
    bool conflictSet_ = false;  // our conflict topic is on the broker
    std::string conflictSince_;
    SiteStatus holder_;        // while refused: who holds the prefix
    Clock::time_point nextLook_{};
    // Runs said in the journal, ours refused by or wanting our prefix; kept short.
    std::vector<std::string> saidRuns_;
    // Other runs whose conflict topic is there now, with what the journal says of each.
    std::vector<std::pair<std::string, std::string>> wanting_;
    bool takenOver_ = false;
    bool saidOffline_ = false;  // at the end: the offline status or the conflict's clear went
    bool ownIdOfRun_ = false;
    std::string goodbye_;       // the status said at a clean stop; empty: none
};

}  // namespace corvanta
