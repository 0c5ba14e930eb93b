// The station's events reach every subscriber, by stage, then in the order
// they subscribed, however subscribers come and go meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/station.h"

namespace corvanta {
namespace {

// Writes "name:event" for every event it hears, then does what it is told to.
class Recorder final : public StationEvents {
public:
    // Keeps a reference to one vector shared by all recorders of a test, so that vector is a
    // single trace in delivery order and must outlive every recorder.
    Recorder(std::string name, std::vector<std::string>& heard) : name_(std::move(name)), heard_(heard) {}
    void lineReleased(int unit, const std::string& line) override {
        heard_.push_back(name_ + ":line " + std::to_string(unit) + " " + line);
        // Running the hook after recording lets a test change subscriptions from inside a
        // delivery; indicatorShown records but never runs it.
        if (onHearing) onHearing();
    }
    void pollingChanged() override {
        heard_.push_back(name_ + ":polling");
        if (onHearing) onHearing();
    }
    void indicatorShown(int unit, IndicatorColour) override { heard_.push_back(name_ + ":indicator " + std::to_string(unit)); }
    std::function<void()> onHearing;

private:
    std::string name_;
    std::vector<std::string>& heard_;
};

// Subscribed as Outcome, Supervision, Supervision, Source, yet heard as Source, Supervision,
// Outcome for each event: the stage decides first, and subscription order shows only within
// Supervision.
TEST(StationEventList, EverySubscriberHearsEachEventByStageThenInTheOrderItSubscribed) {
    std::vector<std::string> heard;
    Recorder outcome("outcome", heard), first("first", heard), second("second", heard), source("source", heard);
    StationEventList events;
    events.subscribe(outcome, EventStage::Outcome);
    events.subscribe(first, EventStage::Supervision);
    events.subscribe(second, EventStage::Supervision);
    events.subscribe(source, EventStage::Source);

    events.lineReleased(4, "Door");
    events.pollingChanged();
    events.indicatorShown(2, IndicatorColour::Blue);
    const std::vector<std::string> expected{
        "source:line 4 Door", "first:line 4 Door", "second:line 4 Door", "outcome:line 4 Door",
        "source:polling",     "first:polling",     "second:polling",     "outcome:polling",
        "source:indicator 2", "first:indicator 2", "second:indicator 2", "outcome:indicator 2"};
    EXPECT_EQ(heard, expected);
}

TEST(StationEventList, SubscribersThatComeAndGoWhileAnEventIsToldHearFromTheNextOneAndNoMore) {
    // Each case tells two pollingChanged events: the first subscriber acts once while hearing the
    // first, and the expected trace shows who heard the rest of that event and who hears the
    // second.
    struct Case {
        const char* what;
        // What the first subscriber does as it hears the first event.
        std::function<void(StationEventList&, Recorder& first, Recorder& second, Recorder& late)> act;
        std::vector<std::string> expected;
    };
    // In the last case the nested event is told in full, to first then second, before the outer
    // one reaches second, which gives first, first, second, second, then the second event.
    const std::vector<Case> cases{
        {"the first unsubscribes itself",
         [](StationEventList& e, Recorder& first, Recorder&, Recorder&) { e.unsubscribe(first); },
         {"first:polling", "second:polling", "second:polling"}},
        {"the first unsubscribes the second, which has not heard it yet",
         [](StationEventList& e, Recorder&, Recorder& second, Recorder&) { e.unsubscribe(second); },
         {"first:polling", "first:polling"}},
        {"a new one subscribes ahead of both",
         [](StationEventList& e, Recorder&, Recorder&, Recorder& late) { e.subscribe(late, EventStage::Source); },
         {"first:polling", "second:polling", "late:polling", "first:polling", "second:polling"}},
        {"a new one subscribes and goes again before the event is over",
         [](StationEventList& e, Recorder&, Recorder&, Recorder& late) {
             // Subscribing and leaving within one delivery leaves no trace: late hears neither
             // event.
             e.subscribe(late, EventStage::Outcome);
             e.unsubscribe(late);
         },
         {"first:polling", "second:polling", "first:polling", "second:polling"}},
        {"the event is told again within",
         [](StationEventList& e, Recorder&, Recorder&, Recorder&) { e.pollingChanged(); },
         {"first:polling", "first:polling", "second:polling", "second:polling", "first:polling", "second:polling"}},
    };
    // Fresh recorders and a fresh list for each case keep one case's subscriptions and trace out
    // of the next.
    for (const Case& c : cases) {
        std::vector<std::string> heard;
        Recorder first("first", heard), second("second", heard), late("late", heard);
        StationEventList events;
        events.subscribe(first, EventStage::Supervision);
        events.subscribe(second, EventStage::Supervision);
        bool acted = false;
        // std::exchange flips acted on the first hearing, so each case acts once; without it the
        // nested pollingChanged of the last case would call itself again without end.
        first.onHearing = [&] {
            if (!std::exchange(acted, true)) c.act(events, first, second, late);
        };
        events.pollingChanged();
        events.pollingChanged();
        EXPECT_EQ(heard, c.expected) << c.what;
    }
}

TEST(StationEventList, OneThatUnsubscribesLeavesTheOthersHearingAsBefore) {
    std::vector<std::string> heard;
    Recorder a("a", heard), b("b", heard), c("c", heard);
    StationEventList events;
    events.subscribe(a, EventStage::Supervision);
    events.subscribe(b, EventStage::Supervision);
    events.subscribe(c, EventStage::Supervision);
    // After b leaves, a and c still hear in their own order and subscribed(b) reports false.
    events.unsubscribe(b);
    events.unsubscribe(b);  // twice is once
    EXPECT_FALSE(events.subscribed(b));
    events.pollingChanged();
    // Subscribing b again puts it after c within the stage as the newest subscriber, which is why
    // the second event ends with b.
    events.subscribe(b, EventStage::Supervision);
    events.pollingChanged();
    const std::vector<std::string> expected{"a:polling", "c:polling", "a:polling", "c:polling", "b:polling"};
    EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace corvanta
