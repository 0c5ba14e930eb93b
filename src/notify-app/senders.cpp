/*
 * One worker per channel, each with its own queue, lock, wake signal and thread running run().
 * send() queues a message under that worker's lock, and the thread takes messages in order, calls
 * the channel and hands the result to done on its own thread. stop() flags every worker and then
 * joins each thread, so a send already under way finishes and what still waits is dropped.
 */
#include "notify-app/senders.h"

#include <pthread.h>

#include "notify/rules.h"

namespace corvanta::notify {

Senders::Senders(std::map<std::string, std::unique_ptr<Channel>> channels, Done done) : done_(std::move(done)) {
    for (auto& [name, channel] : channels) {
        auto worker = std::make_unique<Worker>();
        worker->channel = std::move(channel);
        // The Worker lives on the heap, so this reference stays valid after the unique_ptr moves
        // into the map; the thread captures it.
        Worker& w = *worker;
        workers_.emplace(name, std::move(worker));
        w.thread = std::thread([this, &w] { run(w); });
    }
}

Senders::~Senders() { stop(); }

std::chrono::seconds Senders::refreshEvery(const std::string& channel) const {
    const auto found = workers_.find(channel);
    return found == workers_.end() ? std::chrono::seconds(0) : found->second->channel->refreshEvery();
}

void Senders::send(std::uint64_t id, Message message) {
    const auto found = workers_.find(channelOf(message.recipient));
    if (found == workers_.end()) {
        // An unknown channel calls done on the caller's thread, not on a worker's.
        done_(id, SendResult{SendOutcome::Failed, "no channel " + channelOf(message.recipient) + " in notify.conf"});
        return;
    }
    Worker& w = *found->second;
    {
        std::lock_guard lock(w.mutex);
        w.waiting.emplace_back(id, std::move(message));
    }
    w.wake.notify_one();
}

void Senders::run(Worker& w) {
    ::pthread_setname_np(::pthread_self(), "notify send");
    for (;;) {
        std::pair<std::uint64_t, Message> next;
        {
            std::unique_lock lock(w.mutex);
            w.wake.wait(lock, [&] { return w.stopping || !w.waiting.empty(); });
            // Stopping is checked before the queue, so waiting messages are never sent.
            if (w.stopping) return;
            next = std::move(w.waiting.front());
            w.waiting.pop_front();
        }
        SendResult result;
        try {
            result = w.channel->send(next.second);
        } catch (const std::exception& e) {
            // A throwing channel counts as Retry, and the thread carries on.
            result = SendResult{SendOutcome::Retry, std::string("the channel failed: ") + e.what()};
        }
        done_(next.first, std::move(result));
    }
}

void Senders::stop() {
    for (auto& [name, w] : workers_) {
        {
            std::lock_guard lock(w->mutex);
            w->stopping = true;
        }
        w->wake.notify_one();
    }
    for (auto& [name, w] : workers_)
        if (w->thread.joinable()) w->thread.join();
}

}  // namespace corvanta::notify
