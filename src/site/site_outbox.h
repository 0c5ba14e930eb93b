#pragma once
// What waits for the broker. The line engine hands messages over here and
// never waits: one short lock, no network. The client's thread takes them
// when the broker is there.
//  - Stream messages (lines, events, command results) wait in order, at most
//    kMaxSiteMessages and kMaxSiteBytes of topic and payload together; past
//    either bound the oldest go, counted (takeDropped).
//  - Retained topics (status, unit states, alarm rows) keep their last value
//    only: one per topic, so they never count against the bound. After every
//    connect they all go again, clears of rows that went included, before
//    anything that waits in the stream.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

inline constexpr std::size_t kMaxSiteMessages = 10'000;
inline constexpr std::size_t kMaxSiteBytes = 8u << 20;

struct SiteMessage {
    std::string topic;
    std::string payload;  // empty with retained: the topic is cleared
    bool retained = false;
    friend bool operator==(const SiteMessage&, const SiteMessage&) = default;
};

class SiteOutbox {
public:
    // Called, on the pushing thread and outside the lock, when a message
    // starts waiting after next() last found none: one wake for a burst.
    // It must only wake the client. Set before the first push.
    void setWake(std::function<void()> wake);

    // A line, an event or a command's result, in order.
    void push(std::string topic, std::string payload);
    // The topic's new value; an empty payload clears it. The same value
    // again changes nothing. A topic's first value wakes a client that is
    // not taking yet: it may wait for one (the status) to begin.
    void setRetained(const std::string& topic, std::string payload);

    // The connection is up: every retained topic's value, then next() goes
    // on with the stream where it stopped.
    std::vector<SiteMessage> connected();
    // The connection is down: retained changes wait for the next connect.
    void disconnected();
    // The next message to send, oldest first; none while nothing waits.
    std::optional<SiteMessage> next();

    std::size_t waiting() const;
    // How many were dropped since the last call.
    std::uint64_t takeDropped();
    // The retained value of topic, for tests and diagnostics; none when not set.
    std::optional<std::string> retained(const std::string& topic) const;

private:
    struct Retained {
        std::string payload;
        bool queued = false;  // a marker for it waits in the stream
    };
    struct Entry {
        SiteMessage message;  // for a retained marker: the topic only
    };

    void wake();

    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::deque<Entry> queue_;
    std::size_t streamCount_ = 0;
    std::size_t streamBytes_ = 0;
    std::map<std::string, Retained> retained_;
    bool connected_ = false;
    bool signalled_ = false;  // woken since next() last found nothing
    std::uint64_t dropped_ = 0;
};

}  // namespace corvanta
