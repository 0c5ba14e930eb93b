#pragma once
// Sending, off the notifier's main thread: one thread for each channel, so
// that a mail server that never answers holds up neither the rules nor the
// webhook. Each thread takes its messages in order and hands each result
// back through done, called on that thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "notify/channel.h"

namespace corvanta::notify {

class Senders {
public:
    using Done = std::function<void(std::uint64_t id, SendResult result)>;
    Senders(std::map<std::string, std::unique_ptr<Channel>> channels, Done done);
    ~Senders();
    Senders(const Senders&) = delete;
    Senders& operator=(const Senders&) = delete;

    // Hands a message to its channel's thread; a recipient of no channel fails at once.
    void send(std::uint64_t id, Message message);
    bool has(const std::string& channel) const { return workers_.contains(channel); }
    std::chrono::seconds refreshEvery(const std::string& channel) const;
    // Ends the threads once the message each is sending now is done; what waits is not sent.
    void stop();

private:
    struct Worker {
        std::unique_ptr<Channel> channel;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::pair<std::uint64_t, Message>> waiting;
        bool stopping = false;
        std::thread thread;
    };
    void run(Worker& worker);

    std::map<std::string, std::unique_ptr<Worker>> workers_;
    Done done_;
};

// The channels notify.conf describes, each with its secret read from its
// file; the recipient's channel name as channelOf() gives it.
struct NotifySettings;
std::map<std::string, std::unique_ptr<Channel>> makeChannels(const NotifySettings& settings, std::string& error);

}  // namespace corvanta::notify
