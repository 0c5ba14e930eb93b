#pragma once
// The parts that hear one source of events, in a fixed order. Subscribers are
// the station's own parts, a handful, registered when the station is wired;
// nothing from outside adds to the list.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace corvanta {

template <typename Subscriber>
class SubscriberList {
public:
    // In order of rank, then of subscription. One that subscribes while an
    // event is being told hears from the next event on.
    void subscribe(Subscriber& subscriber, int rank = 0) {
        const Entry entry{&subscriber, rank};
        if (telling_ > 0) {
            arriving_.push_back(entry);
            return;
        }
        insert(entry);
    }
    // It hears nothing more, even of an event being told at the time.
    void unsubscribe(Subscriber& subscriber) {
        for (Entry& entry : entries_) {
            if (entry.subscriber != &subscriber) continue;
            entry.subscriber = nullptr;
            gone_ = true;
        }
        std::erase_if(arriving_, [&](const Entry& entry) { return entry.subscriber == &subscriber; });
        if (telling_ == 0) compact();
    }
    bool subscribed(const Subscriber& subscriber) const {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.subscriber == &subscriber; }) ||
               std::any_of(arriving_.begin(), arriving_.end(), [&](const Entry& e) { return e.subscriber == &subscriber; });
    }

    // Tells each subscriber in turn. A subscriber may subscribe or
    // unsubscribe itself or another while it hears, even tell again.
    template <typename Tell>
    void tell(Tell tell) {
        if (entries_.empty()) return;
        ++telling_;
        // By index: the list does not move while it is told, but it may be told again within.
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (Subscriber* subscriber = entries_[i].subscriber) tell(*subscriber);
        }
        if (--telling_ == 0 && (gone_ || !arriving_.empty())) {
            compact();
            for (const Entry& entry : std::exchange(arriving_, {})) insert(entry);
        }
    }

private:
    struct Entry {
        Subscriber* subscriber;
        int rank;
    };
    void insert(const Entry& entry) {
        const auto after = std::upper_bound(entries_.begin(), entries_.end(), entry.rank,
                                            [](int rank, const Entry& e) { return rank < e.rank; });
        entries_.insert(after, entry);
    }
    void compact() {
        if (std::exchange(gone_, false))
            std::erase_if(entries_, [](const Entry& entry) { return entry.subscriber == nullptr; });
    }

    std::vector<Entry> entries_;
    std::vector<Entry> arriving_;  // subscribed while the list was being told
    int telling_ = 0;
    bool gone_ = false;  // an entry was emptied and awaits compaction
};

}  // namespace corvanta
