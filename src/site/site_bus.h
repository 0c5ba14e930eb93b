#pragma once
// The station's side of the site bus, on the line engine's thread: it hears
// the lines, the indicators, the alarm rows and the journal, and turns them
// into topics and JSON payloads in the SiteOutbox, which never waits. The
// network is the client's business, on a thread of its own.
//
//   corvanta/v1/<site>/<station>/status           retained, once the line was opened
//                              /summary           retained, the alarm counts, on a change only
//                              /unit/NN/state     retained, on a change, and its last answer
//                                                 again at most every 10 s while it answers
//                              /unit/NN/line      every line released
//                              /alarm/<row>       retained, every Alarm Summary row, cleared when it goes
//                              /event             every journal entry, seq per run
//                              /recent            retained, the last events and lines, at most every 5 s
//                              /cmd/ack, /cmd/ack-all, /cmd/silence   in
//                              /cmd/result        out
//                              /conflict/<run>    the client's, while another run holds the prefix
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/station.h"
#include "site/site_outbox.h"
#include "supervision/supervisor.h"

namespace corvanta {

// "corvanta/v1/<site>/<station>/".
std::string siteTopicPrefix(const std::string& site, const std::string& station);
// A name fit for one topic level: not empty, at most 64 bytes, no '/', '+',
// '#' or control character.
bool validTopicLevel(std::string_view name);
// The alarm row's topic name: "07", "07-silent", "line-silent", "line-lost",
// "log", "polling-stopped", "polling-paused", "polling-stalled".
std::string siteRowName(RowKind kind, int unit);
// The row's "kind" on the site: "alarm", "no-answer", and the others as named.
const char* siteRowKind(RowKind kind);
// The row a site names; false when no row has that name.
bool siteRowOfName(std::string_view name, RowKind& kind, int& unit);
// A name no station may have: the notifier publishes under it.
inline constexpr std::string_view kReservedStationName = "notify";

struct BrokerAddress {
    std::string host;
    int port = 1883;
    bool tls = false;
};
// mqtt://host[:port] or mqtts://host[:port] (an IPv6 host in brackets). None
// with why when it is neither.
std::optional<BrokerAddress> parseBrokerUrl(std::string_view url, std::string& why);

// What a station's status says of it: online or not, and the run it
// belongs to (empty in a last will); who holds the prefix, when known.
struct SiteStatus {
    bool online = false;
    bool clean = false;  // an offline status a station said itself when it stopped
    std::string run;
    std::string since, host, port;
    long long pid = 0;
};
// The value of key in one of our own flat objects (a status, a conflict): a
// text without escapes or a bare number; none when the key is missing or
// the value is neither.
std::optional<std::string_view> flatField(std::string_view payload, std::string_view key);
// None when the payload is no status of ours.
std::optional<SiteStatus> readSiteStatus(std::string_view payload);
// Whether a topic under the prefix is one a station keeps retained for its
// rows and units: alarm/<row> and unit/NN/state.
bool isRowOrUnitTopic(std::string_view underPrefix);

// A command from the site, read on the client's thread.
struct SiteCommand {
    std::string name;     // "ack", "ack-all" or "silence"
    std::string row;      // for "ack"
    std::string by;       // who sent it, as they gave it
    std::string id;       // the sender's own name for it, echoed in the result; may be empty
    std::string refused;  // why it is not carried out; empty when it may be
};
inline constexpr std::size_t kMaxSiteCommandBytes = 1024;
// The command that a message on cmd/<name> asks for. A retained message, one
// that commands are not taken from (acceptCommands false), a name that is no
// command, or a payload that is not {"row":"07","by":"name","id":"x"} (row
// only for ack, id optional) is refused with a reason.
SiteCommand readSiteCommand(std::string_view name, std::string_view payload, bool retained, bool acceptCommands);

class SiteBus final : public StationEvents, public JournalSink, public SupervisionObserver {
public:
    // offsetMinutes tells a local time's offset from UTC; run is new at every start.
    SiteBus(SiteOutbox& outbox, std::string prefix, std::string run, std::string version,
            std::function<int(const LocalDateTime&)> offsetMinutes);
    // Detaches; the station and the supervision must still be there when attached.
    ~SiteBus() override;

    // Hears the station's events and the supervision's rows and journal from
    // now on, and publishes the status and the rows as they are.
    void attach(Station& station, Supervisor& supervisor);
    // Hears them no more; whoever else hears them goes on hearing.
    void detach();

    // On the engine's thread: acknowledges or silences as the Alarm Summary
    // would, journals it naming who asked, and answers on cmd/result.
    void carryOut(const SiteCommand& command);

    // The status a station that died leaves behind: the broker's last will.
    static std::string offlineStatus() { return R"({"online":false})"; }
    // The status a station that stops in order leaves: why, and when. The
    // reason is the STATION-STOP the journal heard, if any.
    std::string cleanOfflineStatus() const;
    // Who runs this station, for the status: the host's name and the process.
    void setIdentity(std::string host, long long pid);
    // Once a second on the engine's thread: the recent events and lines
    // go out when they changed and 5 s passed since they last went; at the
    // end (now) when they changed at all.
    void tick(bool now = false);
    std::string statusTopic() const { return prefix_ + "status"; }
    const std::string& run() const { return run_; }
    const std::string& prefix() const { return prefix_; }

    // StationEvents, after the supervision has heard them: the summary once
    // the supervision has looked at polling. The lines are heard before it.
    void pollingChanged() override { publishSummary(); }
    void indicatorShown(int unit, IndicatorColour colour) override;
    void sessionShown() override { publishStatus(); }

    // JournalSink
    void write(const JournalEntry& entry) override;

    // SupervisionObserver
    void rowsChanged() override;
    void unitAnswered(int unit, const LocalDateTime& when) override;

    // The places of the rows the bus keeps: every unit's alarm and silence, and the station's own.
    static constexpr std::size_t kRowPlaces = 2 * kUnitCount + 6;
    // How often a unit that answers has its last answer told again.
    static constexpr std::chrono::seconds kLastAnswerEvery{10};
    // How often the recent events and lines go at most, and how many of each.
    static constexpr std::chrono::seconds kRecentEvery{5};
    static constexpr std::size_t kRecentEvents = 50;
    static constexpr std::size_t kRecentLines = 100;
    static constexpr std::size_t kRecentBytes = 64 * 1024;

private:
    std::string time(const LocalDateTime& when) const { return rfc3339Of(when); }
    std::string rfc3339Of(const LocalDateTime& when) const;
    void publishStatus();
    void publishUnit(int unit);
    void publishSummary();
    void pushLine(int unit, const std::string& line);
    void publishRow(std::size_t place, const SummaryRow& row);
    void publishRecent();

    // A line goes out before what the supervision makes of it (an alarm's
    // text, journalled and published as an event).
    class LineTap final : public StationEvents {
    public:
        explicit LineTap(SiteBus& bus) : bus_(bus) {}
        void lineReleased(int unit, const std::string& line) override { bus_.pushLine(unit, line); }

    private:
        SiteBus& bus_;
    };

    SiteOutbox& outbox_;
    LineTap lines_{*this};
    std::string prefix_;
    std::string run_;
    std::string version_;
    std::function<int(const LocalDateTime&)> offsetMinutes_;
    Station* station_ = nullptr;
    Supervisor* supervisor_ = nullptr;
    std::string since_;
    std::string host_;
    long long pid_ = 0;
    std::string stopReason_;
    // The status waits for the line's first open: before it the range and
    // the port are not yet the ones the station runs with.
    bool statusReady_ = false;

    std::uint64_t eventSeq_ = 0;
    std::array<std::uint64_t, kUnitCount> lineSeq_{};
    std::array<std::optional<IndicatorColour>, kUnitCount> colour_{};
    // A unit's rows as the site last heard of them: its silent row active,
    // its alarm row not returned to normal.
    std::array<bool, kUnitCount> silent_{};
    std::array<bool, kUnitCount> alarm_{};
    // When a unit's present condition (colour, silence, alarm) began, and
    // when its state last went out, for the last answer's refresh.
    std::array<std::string, kUnitCount> unitSince_{};
    std::array<std::chrono::steady_clock::time_point, kUnitCount> unitSent_{};
    std::array<std::string, kUnitCount> names_{};
    // The last events and lines, as the recent topic gives them; bounded by count.
    std::deque<std::string> recentEvents_, recentLines_;
    bool recentChanged_ = false;
    std::optional<std::chrono::steady_clock::time_point> recentSent_;
    // The row name of why a unit is unheard since its line went; null when it is not.
    std::array<const char*, kUnitCount> unheard_{};
    // The line's row that made a unit unheard; null when none did.
    static const char* unheardName(const UnheardOnLine& mark) { return mark.unheard ? "line-lost" : nullptr; }
    // The rows as last published, by place: units' alarms, silent units, the silent and the lost line.
    struct RowSeen {
        bool present = false;
        RowState state{};
        LocalDateTime time{}, acknowledgedAt{};
        std::string text, acknowledgedBy, name;
        int count = 1;
    };
    std::array<RowSeen, kRowPlaces> rows_{};
};

}  // namespace corvanta
