#pragma once
// The notifier's decisions: which rows are due for whom, grouped and held to
// the flood bound, queued for the channels, retried, and remembered, so that
// each (row, step, recipient) goes once, across restarts and kill -9 too.
//
// A row's matter (an "incident") is the station's row from its first
// raising (the payload's firstSince) until it goes; acknowledged and raised
// again it is the next generation of the same incident. For each rule that
// matches it, while it stays unacknowledged:
//   level 1 at start + Delay, level k at level k-1 + its EscalateAfter,
//   repeat n (to everyone reached so far) at level 1 + n x Repeat.
// Follow-ups go to those already told: acknowledged, returned to normal
// (when a rule asks), and for channels that keep alerts open, resolved once
// the row is gone from the summary.
// Grouping: the first message to a recipient after a quiet time goes at
// once, unless more of theirs fall due within the group window, which it
// then waits for; what falls due within the window after a message goes in
// one message at its end. Flood bound: past so many messages to one
// recipient in the last hour, the rest wait, and one Held message says how
// many.
//
// Time is the Clock's; nothing here waits or touches the network.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "notify/channel.h"
#include "notify/rules.h"
#include "notify/site_rows.h"
#include "notify/times.h"

namespace corvanta::notify {

// Bounds of what outside input can grow: rows followed, messages queued.
inline constexpr std::size_t kMaxIncidents = 20'000;
inline constexpr std::size_t kMaxQueued = 10'000;
// An ended row is remembered this long, so that the same row brought back
// (a station restarted with it) is not told of again.
inline constexpr std::chrono::hours kKeepEnded{24};

struct EngineSettings {
    std::vector<Rule> rules;
    std::chrono::seconds group{30};
    int floodPerHour = 20;
    // Channels that keep an alert open and must hear of a standing row again
    // this often (refreshEvery()); they get Resolved rather than follow-ups,
    // and no flood bound.
    std::map<std::string, std::chrono::seconds, std::less<>> refresh;
    std::chrono::seconds retryFirst{10};
    std::chrono::seconds retryLongest{600};
    std::chrono::seconds giveUpAfter{std::chrono::hours(24)};
};

// One journal entry and bus event: NOTIFY-SENT, NOTIFY-FAILED, NOTIFY-RETRY.
struct Report {
    std::string event;
    std::string station;
    std::string row;
    int level = 1;
    std::string recipient;
    std::string text;
    int unit = -1;
};

// "raised", "escalated", ...: what a message is, for the journal.
const char* messageKindName(MessageKind kind);

struct Outgoing {
    std::uint64_t id = 0;
    Message message;
    int attempts = 0;
    TimePoint nextTry{};
    TimePoint queuedAt{};
    bool inFlight = false;  // handed to the sender; not saved
};

struct ChannelState {
    bool ok = true;
    TimePoint since{};
    std::string error;
};

class Engine {
public:
    explicit Engine(const Clock& clock) : clock_(clock) {}

    // New rules (a reload); what was sent stays sent.
    void configure(EngineSettings settings);
    const EngineSettings& settings() const { return settings_; }

    void rowChanged(const RowChange& change);
    // After a connect the broker hands over every retained row: rows
    // remembered from before that did not come went meanwhile.
    void expectSnapshot();
    void snapshotDone();

    // Queues a message that no rule decided (the broker lost): kept and
    // retried as any other, outside grouping and the flood bound.
    void queueDirect(Message message);

    // Decides what is due now and queues it.
    void tick();
    // Queued messages due for a try now, marked as in flight.
    std::vector<Outgoing> takeReady();
    void result(std::uint64_t id, const SendResult& result);
    // When tick() or takeReady() has something to do next; none: nothing waits.
    std::optional<TimePoint> nextWake() const;

    std::vector<Report> takeReports();
    // "station/row" -> {"notified":[...],"waiting":n}, for rows told of or waiting.
    std::map<std::string, std::string> rowTopics(int offsetMinutes) const;
    // Recipient -> messages held past the flood bound.
    std::map<std::string, int> held() const;
    const std::map<std::string, ChannelState, std::less<>>& channels() const { return channels_; }
    std::size_t queued() const { return queue_.size(); }

    // Whether something worth saving changed since the last save().
    bool dirty() const { return dirty_; }
    std::string save();
    // Takes back what save() wrote; none on success, else why (the engine is then empty).
    std::optional<std::string> restore(std::string_view text);

private:
    struct Notified {
        std::string recipient;
        int level = 1;
        TimePoint at{};
    };
    struct Incident {
        RowRef ref;
        std::string identity;
        std::uint64_t generation = 0;  // new for each matter and each raising after an acknowledgement
        TimePoint start{};
        bool present = true;
        bool acknowledged = false;
        bool normal = false;
        TimePoint endedAt{};
        std::set<std::string> done;  // "<step>|<recipient>"
        std::vector<Notified> notified;
        bool seen = true;  // in the snapshot after a connect
    };
    struct Item {
        std::string incident;  // "station/row"
        std::string step;      // "L2.0", "R3.0", "ack.0", ...
        MessageKind kind = MessageKind::Raised;
        int level = 1;
        std::string rule;
        std::uint64_t generation = 0;
        TimePoint addedAt{};
        bool volatileStep = false;  // a refresh: not remembered as done
    };
    struct Recipient {
        std::vector<Item> pending;
        std::set<std::string> pendingIds;  // "<incident>|<step id>"
        TimePoint openUntil{};
        std::deque<TimePoint> sent;  // messages of the last hour
        bool heldSaid = false;
        int heldBack = 0;
        std::vector<TimePoint> upcoming;  // theirs due within a group window from now (this tick)
    };

    bool standing(const Incident& incident) const { return incident.present && !incident.acknowledged; }
    bool refreshing(std::string_view recipient) const;
    void want(const std::string& key, const Incident& incident, const std::string& step, const std::string& recipient,
              MessageKind kind, int level, const std::string& rule, bool volatileStep = false);
    void consider(const std::string& key, Incident& incident);
    void release(const std::string& recipient, Recipient& state);
    void queueMessage(const std::string& recipient, std::vector<Item> items, MessageKind kind, int level);
    bool stillWanted(const Item& item) const;
    void wakeAt(TimePoint when);
    void forgetEnded();

    const Clock& clock_;
    EngineSettings settings_;
    std::map<std::string, Incident> incidents_;
    std::map<std::string, Recipient> recipients_;
    std::map<std::string, TimePoint> refreshed_;  // "incident|recipient" -> last refresh
    std::deque<Outgoing> queue_;
    std::uint64_t nextId_ = 1;
    std::vector<Report> reports_;
    std::map<std::string, ChannelState, std::less<>> channels_;
    std::optional<TimePoint> wake_;
    bool dirty_ = false;
};

}  // namespace corvanta::notify
