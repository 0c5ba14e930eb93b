#pragma once
// The notifier's run: the site client (the station's MQTT client, listening
// to the whole site), the engine on this thread, the senders on theirs, the
// journal and the saved state in its folder, the notify/ topics on the bus.
// Everything that happens elsewhere comes here through one inbox: messages
// from the broker, results from the senders, the system's signals.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "notify/channel.h"
#include "notify/notify_settings.h"

namespace corvanta::notify {

// Messages from the broker waiting for the main thread; past either bound
// the newest are dropped and counted (a flood on the broker must not grow
// the notifier without end; what is retained comes again at the next connect).
inline constexpr std::size_t kMaxInboxMessages = 100'000;
inline constexpr std::size_t kMaxInboxBytes = 64u << 20;

struct Inbox {
    struct Heard {
        std::string topic, payload;
    };
    struct Done {
        std::uint64_t id;
        SendResult result;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Heard> heard;
    std::size_t bytes = 0;
    std::uint64_t dropped = 0;
    std::vector<Done> done;
    std::vector<std::pair<std::string, std::string>> siteEvents;  // the client's journal entries
    std::string stop;  // why, once asked
    bool reload = false;
    void notify() { wake.notify_one(); }
};

// Runs until SIGTERM or SIGINT; the exit status.
int runNotifier(const std::string& settingsFile);

}  // namespace corvanta::notify
