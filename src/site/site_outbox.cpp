#include "site/site_outbox.h"

#include <algorithm>
#include <utility>

namespace corvanta {

void SiteOutbox::setWake(std::function<void()> wake) { wake_ = std::move(wake); }

void SiteOutbox::wake() {
    if (wake_) wake_();
}

void SiteOutbox::push(std::string topic, std::string payload) {
    bool wakeNow = false;
    {
        std::lock_guard lock(mutex_);
        wakeNow = !std::exchange(signalled_, true);
        streamBytes_ += topic.size() + payload.size();
        ++streamCount_;
        queue_.push_back(Entry{SiteMessage{std::move(topic), std::move(payload), false}});
        // The newest always stays, however large.
        while ((streamCount_ > kMaxSiteMessages || streamBytes_ > kMaxSiteBytes) && streamCount_ > 1) {
            auto oldest = std::find_if(queue_.begin(), queue_.end(),
                                       [](const Entry& entry) { return !entry.message.retained; });
            streamBytes_ -= oldest->message.topic.size() + oldest->message.payload.size();
            --streamCount_;
            queue_.erase(oldest);
            ++dropped_;
        }
    }
    if (wakeNow) wake();
}

void SiteOutbox::setRetained(const std::string& topic, std::string payload) {
    bool wakeNow = false;
    {
        std::lock_guard lock(mutex_);
        auto found = retained_.find(topic);
        bool created = false;
        if (found == retained_.end()) {
            // A row never told needs no clearing.
            if (payload.empty()) return;
            found = retained_.emplace(topic, Retained{}).first;
            created = true;
        } else if (found->second.payload == payload) {
            return;
        }
        found->second.payload = std::move(payload);
        // A client that waits for something to publish before it looks at
        // the broker hears of the first value of a topic (a bounded few).
        wakeNow = created && !connected_;
        if (connected_ && !found->second.queued) {
            found->second.queued = true;
            queue_.push_back(Entry{SiteMessage{topic, {}, true}});
            wakeNow = !std::exchange(signalled_, true);
        }
    }
    if (wakeNow) wake();
}

std::vector<SiteMessage> SiteOutbox::connected() {
    std::lock_guard lock(mutex_);
    connected_ = true;
    std::erase_if(queue_, [](const Entry& entry) { return entry.message.retained; });
    std::vector<SiteMessage> all;
    all.reserve(retained_.size());
    for (auto& [topic, value] : retained_) {
        value.queued = false;
        all.push_back(SiteMessage{topic, value.payload, true});
    }
    // A cleared row has been cleared on this broker now; a broker that
    // keeps its retained messages also needs to hear it only once.
    std::erase_if(retained_, [](const auto& item) { return item.second.payload.empty(); });
    // The status goes first: a subscriber sees the station online before its rows.
    std::stable_partition(all.begin(), all.end(), [](const SiteMessage& message) {
        return message.topic.size() >= 7 && message.topic.compare(message.topic.size() - 7, 7, "/status") == 0;
    });
    return all;
}

void SiteOutbox::disconnected() {
    std::lock_guard lock(mutex_);
    connected_ = false;
}

std::optional<SiteMessage> SiteOutbox::next() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        signalled_ = false;
        return std::nullopt;
    }
    SiteMessage message = std::move(queue_.front().message);
    queue_.pop_front();
    if (message.retained) {
        auto found = retained_.find(message.topic);
        if (found == retained_.end()) return std::nullopt;  // cannot happen: markers go with their topic
        found->second.queued = false;
        message.payload = found->second.payload;
        if (message.payload.empty()) retained_.erase(found);
    } else {
        --streamCount_;
        streamBytes_ -= message.topic.size() + message.payload.size();
    }
    return message;
}

std::size_t SiteOutbox::waiting() const {
    std::lock_guard lock(mutex_);
    return streamCount_;
}

std::uint64_t SiteOutbox::takeDropped() {
    std::lock_guard lock(mutex_);
    return std::exchange(dropped_, 0);
}

std::optional<std::string> SiteOutbox::retained(const std::string& topic) const {
    std::lock_guard lock(mutex_);
    const auto found = retained_.find(topic);
    if (found == retained_.end()) return std::nullopt;
    return found->second.payload;
}

}  // namespace corvanta
