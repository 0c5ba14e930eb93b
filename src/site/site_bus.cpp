#include "site/site_bus.h"
#include "site/utf8_text.h"

#include <cstdio>

#include "protocol/frames.h"
#include "site/site_json.h"

namespace corvanta {

namespace {

const char* colourName(IndicatorColour colour) {
    switch (colour) {
    case IndicatorColour::Red: return "red";
    case IndicatorColour::Yellow: return "yellow";
    case IndicatorColour::Green: return "green";
    case IndicatorColour::Blue: return "blue";
    }
    return "red";
}

std::string unitJson(int unit) { return unit < 0 ? std::string("null") : std::to_string(unit); }

}  // namespace

std::string siteTopicPrefix(const std::string& site, const std::string& station) {
    return "corvanta/v1/" + site + "/" + station + "/";
}

// 1 to 64 characters, not bytes.
bool validTopicLevel(std::string_view name) {
    const auto characters = utf8Characters(name);
    if (!characters || *characters == 0 || *characters > 64) return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == '/' || c == '+' || c == '#') return false;
    }
    return true;
}

SiteBus::SiteBus(SiteOutbox& outbox, std::string prefix, std::string run, std::string version,
                 std::function<int(const LocalDateTime&)> offsetMinutes)
    : outbox_(outbox),
      prefix_(std::move(prefix)),
      run_(std::move(run)),
      version_(std::move(version)),
      offsetMinutes_(std::move(offsetMinutes)) {}

SiteBus::~SiteBus() { detach(); }

std::string SiteBus::rfc3339Of(const LocalDateTime& when) const {
    return rfc3339(when, offsetMinutes_ ? offsetMinutes_(when) : 0);
}

void SiteBus::attach(Station& station, Supervisor& supervisor) {
    detach();
    station_ = &station;
    supervisor_ = &supervisor;
    station.events.subscribe(lines_, EventStage::Source);
    station.events.subscribe(*this, EventStage::Outcome);
    supervisor.subscribe(*this);
    supervisor.subscribeJournal(*this);
    since_ = time(station.clock.now());
    publishStatus();
    rowsChanged();
}

void SiteBus::detach() {
    if (station_ == nullptr) return;
    station_->events.unsubscribe(lines_);
    station_->events.unsubscribe(*this);
    supervisor_->unsubscribe(*this);
    supervisor_->unsubscribeJournal(*this);
    station_ = nullptr;
    supervisor_ = nullptr;
}

void SiteBus::setIdentity(std::string host, long long pid) {
    host_ = std::move(host);
    pid_ = pid;
}

void SiteBus::publishStatus() {
    if (station_ == nullptr) return;
    const auto& s = station_->state;
    // Before the settings are confirmed the range and the port are the
    // defaults, not what this station runs with: the site hears nothing yet.
    statusReady_ = statusReady_ || s.settingsConfirmed;
    if (!statusReady_) return;
    std::string payload = R"({"online":true,"since":")" + since_ + R"(","version":)" + jsonText(version_) +
                          R"(,"port":)";
    payload += s.settingsConfirmed && s.portNumber > 0 ? jsonText("Com " + std::to_string(s.portNumber))
                                                       : std::string("null");
    payload += s.range64 ? R"(,"range":"00-63")" : R"(,"range":"00-31")";
    // Another station publishing under the same prefix tells itself apart by its run.
    payload += R"(,"run":)" + jsonText(run_);
    // Who holds the prefix, for a station that finds it taken.
    if (!host_.empty()) payload += R"(,"host":)" + jsonUtf8Text(host_) + R"(,"pid":)" + std::to_string(pid_);
    payload += '}';
    outbox_.setRetained(statusTopic(), std::move(payload));
}

std::string SiteBus::cleanOfflineStatus() const {
    const std::string when = station_ != nullptr ? time(station_->clock.now()) : since_;
    return R"({"online":false,"clean":true,"reason":)" + jsonText(stopReason_.empty() ? "stopped" : stopReason_) +
           R"(,"since":")" + when + "\"}";
}

void SiteBus::indicatorShown(int unit, IndicatorColour colour) {
    if (unit < 0 || unit >= kUnitCount) return;
    auto& known = colour_[static_cast<std::size_t>(unit)];
    // Every answer sets the colour again; the site hears of changes only.
    if (known == colour) return;
    known = colour;
    unitSince_[static_cast<std::size_t>(unit)].clear();
    publishUnit(unit);
}

void SiteBus::unitAnswered(int unit, const LocalDateTime&) {
    if (unit < 0 || unit >= kUnitCount || station_ == nullptr) return;
    const auto u = static_cast<std::size_t>(unit);
    // A unit that keeps answering alike changes nothing else: its last
    // answer alone goes again, not more often than this, so 64 units
    // answering cost a few messages a second, not one per answer.
    if (station_->clock.monotonicNow() - unitSent_[u] < kLastAnswerEvery) return;
    publishUnit(unit);
}

void SiteBus::publishUnit(int unit) {
    const auto u = static_cast<std::size_t>(unit);
    if (!colour_[u] || supervisor_ == nullptr) return;
    // The present condition began when the colour, the silence or the alarm last changed.
    if (unitSince_[u].empty()) unitSince_[u] = time(station_->clock.now());
    unitSent_[u] = station_->clock.monotonicNow();
    std::string payload = R"({"unit":)" + std::to_string(unit) + R"(,"indicator":")" + colourName(*colour_[u]) +
                          R"(","silent":)" + (silent_[u] ? "true" : "false") + R"(,"lastAnswer":)";
    LocalDateTime when;
    payload += supervisor_->lastAnswer(unit, when) ? '"' + time(when) + '"' : std::string("null");
    payload += std::string(R"(,"alarm":)") + (alarm_[u] ? "true" : "false") + R"(,"name":)" +
               jsonUtf8Text(supervisor_->unitName(unit)) + R"(,"since":")" + unitSince_[u] + "\"";
    // Red because its line went, not because of a row of its own: said only
    // while it is so. Asked afresh, as a colour shown before the rows change
    // already follows it.
    if (const char* unheard = unheardName(supervisor_->unheardOnLine(unit)))
        payload += R"(,"unheard":")" + std::string(unheard) + '"';
    payload += '}';
    outbox_.setRetained(prefix_ + "unit/" + twoDigitText(unit) + "/state", std::move(payload));
}

void SiteBus::publishSummary() {
    if (supervisor_ == nullptr) return;
    int silent = 0;
    for (const bool unit : silent_) silent += unit ? 1 : 0;
    // The outbox keeps a value that did not change from going out again.
    outbox_.setRetained(prefix_ + "summary", R"({"active":)" + std::to_string(supervisor_->activeCount()) +
                                                 R"(,"toAcknowledge":)" +
                                                 std::to_string(supervisor_->unacknowledgedCount()) +
                                                 R"(,"silent":)" + std::to_string(silent) + R"(,"polling":)" +
                                                 (supervisor_->polling() ? "true" : "false") + "}");
}

void SiteBus::pushLine(int unit, const std::string& line) {
    if (unit < 0 || unit >= kUnitCount || station_ == nullptr) return;
    const auto seq = ++lineSeq_[static_cast<std::size_t>(unit)];
    std::string payload = R"({"seq":)" + std::to_string(seq) + R"(,"time":")" + time(station_->clock.now()) +
                          R"(","unit":)" + std::to_string(unit) + R"(,"text":)";
    appendJsonText(payload, line);
    payload += '}';
    std::string recent = R"({"unit":)" + std::to_string(unit) + R"(,"text":)";
    appendJsonText(recent, line);
    recent += R"(,"time":")" + time(station_->clock.now()) + "\"}";
    recentLines_.push_back(std::move(recent));
    if (recentLines_.size() > kRecentLines) recentLines_.pop_front();
    recentChanged_ = true;
    outbox_.push(prefix_ + "unit/" + twoDigitText(unit) + "/line", std::move(payload));
}

void SiteBus::write(const JournalEntry& entry) {
    std::string payload = R"({"seq":)" + std::to_string(++eventSeq_) + R"(,"run":)" + jsonText(run_) +
                          R"(,"time":")" + time(entry.time) + R"(","event":)" + jsonText(entry.event) +
                          R"(,"unit":)" + unitJson(entry.unit) + R"(,"text":)";
    appendJsonText(payload, entry.text);
    payload += '}';
    if (entry.event == "STATION-STOP") stopReason_ = entry.text;
    recentEvents_.push_back(payload);
    if (recentEvents_.size() > kRecentEvents) recentEvents_.pop_front();
    recentChanged_ = true;
    outbox_.push(prefix_ + "event", std::move(payload));
}

void SiteBus::tick(bool atOnce) {
    if (!recentChanged_ || station_ == nullptr) return;
    const auto now = station_->clock.monotonicNow();
    if (!atOnce && recentSent_ && now - *recentSent_ < kRecentEvery) return;
    recentSent_ = now;
    recentChanged_ = false;
    publishRecent();
}

void SiteBus::publishRecent() {
    // The newest of each that fit the bound together: the events up to
    // half of it, the lines the rest. One larger than what is left is left
    // out with all older ones.
    std::size_t budget = kRecentBytes - 32;
    const auto take = [&budget](const std::deque<std::string>& items, std::size_t share) {
        std::size_t first = items.size(), used = 0;
        while (first > 0 && used + items[first - 1].size() + 1 <= share) used += items[--first].size() + 1;
        budget -= used;
        return first;
    };
    const std::size_t firstEvent = take(recentEvents_, budget / 2);
    const std::size_t firstLine = take(recentLines_, budget);
    std::string payload = R"({"events":[)";
    for (std::size_t i = firstEvent; i < recentEvents_.size(); ++i)
        payload += (i == firstEvent ? "" : ",") + recentEvents_[i];
    payload += R"(],"lines":[)";
    for (std::size_t i = firstLine; i < recentLines_.size(); ++i)
        payload += (i == firstLine ? "" : ",") + recentLines_[i];
    payload += "]}";
    outbox_.setRetained(prefix_ + "recent", std::move(payload));
}

void SiteBus::carryOut(const SiteCommand& command) {
    std::string reason = command.refused;
    if (reason.empty() && supervisor_ != nullptr) {
        if (command.name == "ack") {
            RowKind kind{};
            int unit = 0;
            bool present = false;
            if (siteRowOfName(command.row, kind, unit)) {
                supervisor_->forEachRow(
                    [&](const SummaryRow& row) { present = present || (row.kind == kind && row.unit == unit); });
            }
            if (present) supervisor_->acknowledge(kind, unit, command.by);
            else reason = "the alarm summary has no row " + jsonText(command.row);
        } else if (command.name == "ack-all") {
            supervisor_->acknowledgeAll(command.by);
        } else if (command.name == "silence") {
            supervisor_->silence(command.by);
        } else {
            reason = "unknown command";
        }
    }
    const bool ok = reason.empty();
    if (supervisor_ != nullptr) {
        std::string text = command.name;
        if (!command.row.empty()) text += " " + jsonText(command.row);
        text += " from the site by " + jsonText(command.by) + (ok ? ": carried out" : ": refused, " + reason);
        // A sender flooding refused commands folds in a budget of its own;
        // what is carried out is always written.
        if (ok) supervisor_->noteStationEvent("SITE-COMMAND", text);
        else supervisor_->noteRefusedCommand(command.by.empty() ? "senders without a name" : jsonText(command.by), text);
    }
    std::string payload = R"({"command":)" + jsonText(command.name) + R"(,"row":)" +
                          (command.name == "ack" ? jsonText(command.row) : std::string("null")) +
                          R"(,"ok":)" + (ok ? "true" : "false") + R"(,"reason":)" +
                          (ok ? std::string("null") : jsonText(reason)) + R"(,"id":)" +
                          (command.id.empty() ? std::string("null") : jsonText(command.id)) + R"(,"by":)" +
                          (command.by.empty() ? std::string("null") : jsonText(command.by)) + "}";
    outbox_.push(prefix_ + "cmd/result", std::move(payload));
}

}  // namespace corvanta
