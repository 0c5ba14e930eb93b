/*
 * The site notifier's run. It restores the engine's saved queue, makes the channels and their
 * senders, connects to the site broker and loops until SIGTERM or SIGINT. The site client's
 * callbacks, the senders' result callback and the signal thread only add to inbox_ under its mutex
 * and wake the loop. The loop swaps everything out and feeds the engine in a fixed order: site
 * events, broker messages, send results, reload, snapshot end, broker watch, tick, save, sends,
 * reports, save, then the retained state topics. On stop, the results still arriving are applied
 * and saved before the broker is told the stop was clean.
 */
#include "notify-app/notifier.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <QSysInfo>

#include "corvanta_version.h"
#include "notify-app/check.h"
#include "notify-app/senders.h"
#include "notify/engine.h"
#include "notify/site_rows.h"
#include "platform/password_file.h"
#include "platform/site_client.h"
#include "site/site_json.h"
#include "supervision/journal.h"
#include "supervision/state_file.h"

namespace corvanta::notify {

namespace {

using namespace std::chrono_literals;

// After a connect the broker hands over what it keeps at once; rows
// remembered from before that have not come by then went meanwhile.
constexpr auto kSnapshotWait = 5s;
// Kept in the settings folder beside the journal.
constexpr const char* kStateFile = "notify-state.txt";
// 64 MiB (67108864 bytes). A larger state file is refused as not one the notifier wrote.
constexpr std::size_t kMaxStateBytes = 64u << 20;

class WallClock final : public Clock {
public:
    // Floored to whole seconds, so every engine time is a whole second; the wait in run allows for
    // this.
    TimePoint now() const override { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }
};

// tm_gmtoff is seconds east of UTC at that instant, so an offset of 3600 gives 60. It follows
// daylight saving for the time asked about, not for today.
int offsetMinutes(TimePoint when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

// tm_year counts from 1900 and tm_mon from 0, hence the corrections.
LocalDateTime localTime(TimePoint when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min,         local.tm_sec,     static_cast<int>(local.tm_gmtoff / 60)};
}

// Sixteen hex digits from two random 32-bit draws, plus the terminating NUL in a buffer of 17. It
// goes into the retained status and the client options, which tells this run apart from others.
std::string newRun() {
    std::random_device random;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random(), random());
    return text;
}

// Only an alertmanager whose sender reports a positive interval gets a refresh entry. The zero
// intervals of the test build leave the map empty.
EngineSettings engineSettings(const NotifySettings& s, const Senders& senders) {
    EngineSettings e;
    e.rules = s.rules;
    e.group = s.group;
    e.floodPerHour = s.floodPerHour;
    for (const AlertmanagerSettings& a : s.alertmanagers) {
        const std::string name = "alertmanager:" + a.name;
        const auto every = senders.refreshEvery(name);
        if (every.count() > 0) e.refresh[name] = every;
    }
    return e;
}

class Notifier {
public:
    // Members are built in declaration order: clock_ comes before engine_, which takes it, and
    // settings_ is filled before rows_, journal_ and prefix_ read from it.
    Notifier(std::string file, NotifySettings settings)
        : file_(std::move(file)), settings_(std::move(settings)), engine_(clock_), rows_(settings_.site),
          journal_(settings_.folder), prefix_("corvanta/v1/" + settings_.site + "/notify/") {}

    int run();

private:
    void say(const std::string& event, const std::string& text, int unit = -1);
    void publishReport(const Report& report);
    void publishState();
    void saveState();
    void restoreState();
    void reload();
    void handleSiteEvent(const std::string& event, const std::string& text);

    std::string file_;
    NotifySettings settings_;
    WallClock clock_;
    Engine engine_;
    SiteRows rows_;
    JournalFiles journal_;
    std::string prefix_;
    // Shared with the client, sender and signal threads. Each field is touched only under
    // inbox_.mutex.
    Inbox inbox_;
    SiteOutbox outbox_;
    std::unique_ptr<Senders> senders_;
    // The retained row topics published last. publishState empties any that are not published
    // again.
    std::set<std::string> rowTopics_;
    std::set<std::string> channelTopics_;
    // When the snapshot wait after a connect ends; unset when no snapshot is awaited.
    std::optional<TimePoint> snapshotAt_;
    // Since when the broker has not been there (from the start until the
    // first connect), and whether BrokerLostNotify heard of it.
    std::optional<TimePoint> brokerLostSince_;
    bool brokerLostSaid_ = false;
    void watchBroker();
    void tellBroker(MessageKind kind, const std::string& text);
    std::string heldPayload_;
};

// The same local time is both the entry's time and the time used for the journal file.
void Notifier::say(const std::string& event, const std::string& text, int unit) {
    const TimePoint now = clock_.now();
    journal_.append(JournalEntry{localTime(now), event, unit, text}, localTime(now));
}

// The journal line carries "station/row " only when there is a station, and "recipient level N: "
// only when there is a recipient. The JSON event is pushed, not retained.
void Notifier::publishReport(const Report& r) {
    const std::string where = r.station.empty() ? std::string() : r.station + "/" + r.row + " ";
    say(r.event, where + (r.recipient.empty() ? std::string() : r.recipient + " level " + std::to_string(r.level) + ": ") +
                     r.text,
        r.unit);
    const TimePoint now = clock_.now();
    outbox_.push(prefix_ + "event", R"({"event":)" + jsonUtf8Text(r.event) + R"(,"time":")" +
                                        rfc3339At(now, offsetMinutes(now)) + R"(","station":)" +
                                        jsonUtf8Text(r.station) + R"(,"row":)" + jsonUtf8Text(r.row) +
                                        R"(,"level":)" + std::to_string(r.level) + R"(,"recipient":)" +
                                        jsonUtf8Text(r.recipient) + R"(,"text":)" + jsonUtf8Text(r.text) + "}");
}

// Row topics that the engine no longer lists are given an empty retained payload. The held topic
// is a single object such as {"a":2}, and the mail channel is published as "email".
void Notifier::publishState() {
    const TimePoint now = clock_.now();
    const int offset = offsetMinutes(now);
    std::set<std::string> topics;
    for (const auto& [key, payload] : engine_.rowTopics(offset)) {
        const std::string topic = prefix_ + "row/" + key;
        outbox_.setRetained(topic, payload);
        topics.insert(topic);
    }
    for (const std::string& gone : rowTopics_)
        if (!topics.contains(gone)) outbox_.setRetained(gone, {});
    rowTopics_ = std::move(topics);

    std::string held = "{";
    for (const auto& [recipient, count] : engine_.held())
        held += (held.size() > 1 ? "," : "") + jsonUtf8Text(recipient) + ":" + std::to_string(count);
    held += "}";
    outbox_.setRetained(prefix_ + "held", held);

    for (const auto& [name, state] : engine_.channels()) {
        const std::string topic = prefix_ + "channel/" + (name == "mailto" ? std::string("email") : name);
        outbox_.setRetained(topic, std::string(R"({"ok":)") + (state.ok ? "true" : "false") + R"(,"since":")" +
                                       rfc3339At(state.since, offset) + R"(","error":)" +
                                       (state.ok ? std::string("null") : jsonUtf8Text(state.error)) + "}");
    }
}

// Nothing is written while the engine reports no change. A failed write is journaled, and the
// notifier goes on.
void Notifier::saveState() {
    if (!engine_.dirty()) return;
    if (const std::string error = writeWholeFile(std::filesystem::path(settings_.folder) / kStateFile, engine_.save());
        !error.empty())
        say("NOTIFY-STATE", "the queue cannot be saved: " + error);
}

// No file means a first run. A file of more than kMaxStateBytes, or one the engine refuses, is
// renamed to .bad, and the engine keeps whatever state it was in.
void Notifier::restoreState() {
    const std::filesystem::path path = std::filesystem::path(settings_.folder) / kStateFile;
    std::error_code code;
    if (!std::filesystem::exists(path, code)) return;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    text.resize(kMaxStateBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::optional<std::string> why;
    if (text.size() > kMaxStateBytes) why = "larger than the notifier writes";
    else why = engine_.restore(text);
    if (!why) {
        say("NOTIFY-STATE", std::to_string(engine_.queued()) + " messages waiting from the last run");
        return;
    }
    // Kept for a person to look at; the notifier starts afresh.
    std::filesystem::rename(path, path.string() + ".bad", code);
    say("NOTIFY-STATE", path.string() + ": " + *why + "; kept as " + path.string() + ".bad, starting without it");
}

// A file with faults leaves every setting as it was. Otherwise only rules, group and floodPerHour
// are taken, and the engine is reconfigured with the senders made at the start.
void Notifier::reload() {
    std::vector<std::string> problems;
    const auto fresh = loadNotifySettings(file_, problems);
    if (!fresh) {
        std::string text = "the rules of " + file_ + " are kept as they were:";
        for (const std::string& p : problems) text += " " + p;
        say("NOTIFY-RELOAD", text);
        return;
    }
    // The rules and their bounds; the broker and the channels stay until a restart.
    settings_.rules = fresh->rules;
    settings_.group = fresh->group;
    settings_.floodPerHour = fresh->floodPerHour;
    engine_.configure(engineSettings(settings_, *senders_));
    say("NOTIFY-RELOAD", std::to_string(settings_.rules.size()) + " rules read from " + file_ +
                             " (the broker and the channels change at a restart)");
}

// A connect opens a kSnapshotWait window for the broker's retained rows. It sends the "is back"
// message only when the loss had been told, and it clears the loss time first, so that message
// carries an empty since. A loss records only its first moment, so repeated SITE-LOST events do
// not restart the count.
void Notifier::handleSiteEvent(const std::string& event, const std::string& text) {
    say(event, text);
    if (event == "SITE-CONNECTED") {
        engine_.expectSnapshot();
        snapshotAt_ = clock_.now() + kSnapshotWait;
        brokerLostSince_.reset();
        if (brokerLostSaid_) tellBroker(MessageKind::Normal, "the site broker " + settings_.brokerText + " is back");
        brokerLostSaid_ = false;
    } else if (event == "SITE-LOST" && !brokerLostSince_) {
        brokerLostSince_ = clock_.now();
    }
}

// The watcher watched: a broker gone for long is told through the channels,
// none of which needs it.
void Notifier::tellBroker(MessageKind kind, const std::string& text) {
    // One direct message per BrokerLostNotify recipient. It carries a single row for the notifier
    // itself, marked "active" when raised and "returned" otherwise.
    for (const std::string& recipient : settings_.brokerLostNotify) {
        Message message;
        message.kind = kind;
        message.recipient = recipient;
        message.rule = "broker";
        RowRef row;
        row.site = settings_.site;
        row.station = "notify";
        row.row = "broker";
        row.kind = "broker-lost";
        row.text = text;
        row.since = brokerLostSince_ ? rfc3339At(*brokerLostSince_, offsetMinutes(*brokerLostSince_)) : std::string();
        row.state = kind == MessageKind::Normal ? "returned" : "active";
        message.rows.push_back(std::move(row));
        engine_.queueDirect(std::move(message));
    }
}

// Raised at most once per outage, and only once brokerLostAfter has passed since the loss began. A
// connect resets brokerLostSaid_.
void Notifier::watchBroker() {
    if (!brokerLostSince_ || brokerLostSaid_ || settings_.brokerLostNotify.empty()) return;
    if (clock_.now() - *brokerLostSince_ < settings_.brokerLostAfter) return;
    brokerLostSaid_ = true;
    tellBroker(MessageKind::Raised, "the site broker " + settings_.brokerText + " cannot be reached since " +
                                        rfc3339At(*brokerLostSince_, offsetMinutes(*brokerLostSince_)));
}

// Exit codes are 1 when the channels, the password or the client cannot be started, and 0 after a
// signal.
int Notifier::run() {
    std::error_code code;
    std::filesystem::create_directories(settings_.folder, code);
    const TimePoint started = clock_.now();
    say("NOTIFY-START", std::string("corvanta-notify ") + kVersion + ", " + file_ + ", " +
                            std::to_string(settings_.rules.size()) + " rules, broker " + settings_.brokerText);
    // Run before the rows of the old state are listed, so that topics for rows gone since the last
    // run are cleared by the first publishState.
    restoreState();
    // Every topic this run may have published before: the rows of the saved state.
    for (const auto& [key, payload] : engine_.rowTopics(0)) rowTopics_.insert(prefix_ + "row/" + key);

    std::string error;
    auto channels = makeChannels(settings_, error);
    if (!error.empty()) {
        say("NOTIFY-STOP", error);
        std::fprintf(stderr, "corvanta-notify: %s\n", error.c_str());
        return 1;
    }
    // Send results are queued in inbox_ and applied by the loop, never by the engine on the
    // sender's thread.
    senders_ = std::make_unique<Senders>(std::move(channels), [this](std::uint64_t id, SendResult result) {
        {
            std::lock_guard lock(inbox_.mutex);
            inbox_.done.push_back({id, std::move(result)});
        }
        inbox_.notify();
    });
    engine_.configure(engineSettings(settings_, *senders_));

    // Counting from the start, a broker that never answers is reported once brokerLostAfter has
    // passed.
    brokerLostSince_ = started;
    const std::string run = newRun();
    // Published through the outbox before the client is made, so it is in place when the
    // connection starts.
    outbox_.setRetained(prefix_ + "status", R"({"online":true,"since":")" +
                                                rfc3339At(started, offsetMinutes(started)) + R"(","version":)" +
                                                jsonText(kVersion) + R"(,"run":)" + jsonText(run) + "}");
    SiteClientOptions options;
    options.broker = settings_.broker;
    options.brokerText = settings_.brokerText;
    options.prefix = prefix_;
    options.clientId = "corvanta-notify-" + settings_.site;
    options.run = run;
    options.username = settings_.username;
    if (!settings_.passwordFile.empty()) {
        QString why;
        const auto password = readPasswordFile(QString::fromStdString(settings_.passwordFile), why);
        if (!password) {
            say("NOTIFY-STOP", "[Site] PasswordFile: " + why.toStdString());
            return 1;
        }
        options.password = *password;
    }
    options.caFile = settings_.caFile;
    options.certFile = settings_.certFile;
    options.keyFile = settings_.keyFile;
    options.listen = {"corvanta/v1/" + settings_.site + "/#"};
    // Who this notifier is, should another under the same site's name be running.
    options.host = QSysInfo::machineHostName().toStdString();
    options.portText = "notifier";
    options.pid = static_cast<long long>(getpid());
    options.now = [this] {
        const TimePoint now = clock_.now();
        return rfc3339At(now, offsetMinutes(now));
    };
    std::string stopReason;
    SiteClient client(options, outbox_);
    client.journal = [this](const std::string& event, const std::string& text) {
        {
            std::lock_guard lock(inbox_.mutex);
            inbox_.siteEvents.emplace_back(event, text);
        }
        inbox_.notify();
    };
    client.heard = [this](const std::string& topic, std::string_view payload, bool) {
        {
            std::lock_guard lock(inbox_.mutex);
            // Beyond either bound the message is dropped and counted, and the loop journals the
            // count.
            if (inbox_.heard.size() >= kMaxInboxMessages || inbox_.bytes + payload.size() > kMaxInboxBytes) {
                ++inbox_.dropped;
                return;
            }
            inbox_.bytes += topic.size() + payload.size();
            inbox_.heard.push_back({topic, std::string(payload)});
        }
        inbox_.notify();
    };

    // The system's requests arrive on a thread of their own, as inbox entries.
    sigset_t requests;
    sigemptyset(&requests);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&requests, s);
    // sigwait takes the signals blocked in runNotifier. SIGHUP only asks for a reload and the
    // thread keeps waiting; SIGTERM or SIGINT sets the stop reason and ends the thread.
    std::thread signalThread([this, requests] {
        ::pthread_setname_np(::pthread_self(), "notify requests");
        for (;;) {
            int number = 0;
            if (::sigwait(&requests, &number) != 0) continue;
            std::lock_guard lock(inbox_.mutex);
            if (number == SIGHUP) {
                inbox_.reload = true;
            } else {
                inbox_.stop = number == SIGTERM ? "SIGTERM" : "SIGINT";
                inbox_.notify();
                return;
            }
            inbox_.notify();
        }
    });
    // The SIGTERM sent here is taken by the thread's own sigwait, so it returns and join can
    // finish.
    if (!client.start(error)) {
        say("NOTIFY-STOP", error);
        ::pthread_kill(signalThread.native_handle(), SIGTERM);
        signalThread.join();
        return 1;
    }

    std::deque<Inbox::Heard> heard;
    std::vector<Inbox::Done> done;
    std::vector<std::pair<std::string, std::string>> siteEvents;
    for (;;) {
        bool reloadAsked = false;
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(inbox_.mutex);
            const auto due = [&] {
                return !inbox_.heard.empty() || !inbox_.done.empty() || !inbox_.siteEvents.empty() ||
                       !inbox_.stop.empty() || inbox_.reload;
            };
            // The next wake is the earliest of the engine's own wake, the end of the snapshot wait
            // and the broker-lost deadline. With none of them, the loop waits for the inbox alone.
            std::optional<TimePoint> next = engine_.nextWake();
            if (snapshotAt_ && (!next || *snapshotAt_ < *next)) next = snapshotAt_;
            if (brokerLostSince_ && !brokerLostSaid_ && !settings_.brokerLostNotify.empty()) {
                const TimePoint due = *brokerLostSince_ + settings_.brokerLostAfter;
                if (!next || due < *next) next = due;
            }
            if (next) {
                // The engine's times are whole seconds: a wake a little after one is not late.
                const auto until = std::chrono::system_clock::time_point(*next) + 50ms;
                inbox_.wake.wait_until(lock, until, due);
            } else {
                inbox_.wake.wait(lock, due);
            }
            // The local containers were cleared in the last round, so each swap leaves the inbox
            // empty. Resetting bytes matches that.
            heard.swap(inbox_.heard);
            inbox_.bytes = 0;
            done.swap(inbox_.done);
            siteEvents.swap(inbox_.siteEvents);
            dropped = std::exchange(inbox_.dropped, 0);
            stopReason = inbox_.stop;
            reloadAsked = std::exchange(inbox_.reload, false);
        }
        // On stop, the send results just taken stay in done and are applied after the loop; broker
        // messages and site events taken in this round are not handled.
        if (!stopReason.empty()) break;
        const TimePoint now = clock_.now();
        // Site events come before broker messages, so a connect's expectSnapshot is in place
        // before the snapshot's rows are fed.
        for (const auto& [event, text] : siteEvents) handleSiteEvent(event, text);
        siteEvents.clear();
        if (dropped > 0)
            say("NOTIFY-INPUT", std::to_string(dropped) + " messages from the broker were dropped: more came than the "
                                                       "notifier could read");
        std::vector<RowChange> changes;
        std::vector<std::string> complaints;
        for (const Inbox::Heard& h : heard) rows_.heard(h.topic, h.payload, now, changes, complaints);
        heard.clear();
        for (const std::string& complaint : complaints) say("NOTIFY-INPUT", complaint);
        for (const RowChange& change : changes) engine_.rowChanged(change);
        for (Inbox::Done& d : done) engine_.result(d.id, d.result);
        done.clear();
        if (reloadAsked) reload();
        // The snapshot ends only after every row heard up to now has been fed to the engine.
        if (snapshotAt_ && *snapshotAt_ <= now) {
            snapshotAt_.reset();
            engine_.snapshotDone();
        }
        watchBroker();
        engine_.tick();
        // Saved before anything goes: a message is either waiting in the
        // file or was never decided, whenever the notifier is killed.
        saveState();
        for (Outgoing& out : engine_.takeReady()) senders_->send(out.id, std::move(out.message));
        for (const Report& report : engine_.takeReports()) publishReport(report);
        // Saved again, because sends and results change the queue after the first save.
        saveState();
        publishState();
    }

    // What the channels answered before and during their stop is kept, or
    // the next run would send it again.
    senders_->stop();
    {
        std::lock_guard lock(inbox_.mutex);
        for (Inbox::Done& d : inbox_.done) done.push_back(std::move(d));
        inbox_.done.clear();
    }
    for (Inbox::Done& d : done) engine_.result(d.id, d.result);
    for (const Report& report : engine_.takeReports()) publishReport(report);
    saveState();
    say("NOTIFY-STOP", stopReason + ", " + std::to_string(engine_.queued()) + " messages waiting");
    // The thread has already returned, since the stop came from it.
    signalThread.join();
    // A clean stop says so, so that nobody takes it for a notifier that died.
    const TimePoint stoppedAt = clock_.now();
    // Waits up to two seconds for the offline status to go out before disconnecting.
    client.stop(std::chrono::milliseconds(2000), R"({"online":false,"clean":true,"reason":)" + jsonText(stopReason) +
                                                     R"(,"since":")" + rfc3339At(stoppedAt, offsetMinutes(stoppedAt)) +
                                                     "\"}");
    return 0;
}

}  // namespace

// The signals are blocked before any thread exists, so every thread made later inherits the mask
// and only sigwait ever takes them. Settings with faults exit with 2, before any thread or journal
// entry.
int runNotifier(const std::string& settingsFile) {
    // Blocked in every thread from the start: only the signal thread takes them.
    sigset_t requests;
    sigemptyset(&requests);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&requests, s);
    ::pthread_sigmask(SIG_BLOCK, &requests, nullptr);
    std::vector<std::string> problems;
    const auto settings = loadNotifySettings(settingsFile, problems);
    if (!settings) {
        for (const std::string& p : problems) std::fprintf(stderr, "corvanta-notify: %s\n", p.c_str());
        return 2;
    }
    Notifier notifier(settingsFile, *settings);
    return notifier.run();
}

}  // namespace corvanta::notify
