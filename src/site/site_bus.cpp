/*
 * Turns what the station and the supervision report into JSON payloads on topics under one prefix,
 * placing them in the SiteOutbox as retained values or pushed messages. attach subscribes the bus
 * to station events, alarm rows and journal entries; detach, which the destructor also runs,
 * undoes that. While detached, the status, unit, row and summary publishers do nothing. The bus
 * keeps what it last sent (each unit's colour, silent and alarm flags, and every row by place), so
 * a call republishes only what differs. Site commands come in through carryOut, which acts on the
 * supervisor, journals the outcome and answers on cmd/result.
 */
#include "site/site_bus.h"

#include <cstdio>

#include "protocol/frames.h"
#include "site/site_json.h"

namespace corvanta {

namespace {

// A value outside the four named colours falls through the switch and is reported as "red".
const char* colourName(IndicatorColour colour) {
    switch (colour) {
    case IndicatorColour::Red: return "red";
    case IndicatorColour::Yellow: return "yellow";
    case IndicatorColour::Green: return "green";
    case IndicatorColour::Blue: return "blue";
    }
    return "red";
}

// A value outside the three states is reported as active-unacknowledged.
const char* stateName(RowState state) {
    switch (state) {
    case RowState::ActiveUnacknowledged: return "active-unacknowledged";
    case RowState::ActiveAcknowledged: return "active-acknowledged";
    case RowState::ReturnedUnacknowledged: return "returned-unacknowledged";
    }
    return "active-unacknowledged";
}

// Line rows carry unit -1, which becomes a JSON null rather than a number.
std::string unitJson(int unit) { return unit < 0 ? std::string("null") : std::to_string(unit); }

// The row a site names, as the supervision knows it.
bool rowOfName(const std::string& name, RowKind& kind, int& unit) {
    // The two line rows have no unit, so unit is set to -1 to match how they are published.
    if (name == "line-silent" || name == "line-lost") {
        kind = name == "line-silent" ? RowKind::LineSilent : RowKind::LineLost;
        unit = -1;
        return true;
    }
    // Only two shapes are accepted: "NN" (2 bytes) or "NN-silent" (9 bytes). For example,
    // "07-silent" passes the compare at offset 2 and gives unit 7 of kind NoAnswer, while "7" or
    // "007" fail the size test before any character is read.
    const bool silent = name.size() == 9 && name.compare(2, 7, "-silent") == 0;
    if (name.size() != 2 && !silent) return false;
    if (name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9') return false;
    unit = (name[0] - '0') * 10 + (name[1] - '0');
    kind = silent ? RowKind::NoAnswer : RowKind::Alarm;
    // Two digits can give up to 99, so the unit is checked against kUnitCount last and an
    // out-of-range name is refused.
    return unit < kUnitCount;
}

}  // namespace

std::string siteTopicPrefix(const std::string& site, const std::string& station) {
    return "corvanta/v1/" + site + "/" + station + "/";
}

// The length limit is counted in bytes, not characters. '+' and '#' are refused because they are
// the MQTT wildcards, and '/' because it would split the name into two levels.
bool validTopicLevel(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == '/' || c == '+' || c == '#') return false;
    }
    return true;
}

std::string siteRowName(RowKind kind, int unit) {
    switch (kind) {
    case RowKind::Alarm: return twoDigitText(unit);
    case RowKind::NoAnswer: return twoDigitText(unit) + "-silent";
    case RowKind::LineSilent: return "line-silent";
    case RowKind::LineLost: return "line-lost";
    // These kinds have no site name here. rowsChanged skips them before it ever asks for a name.
    case RowKind::PollingStopped:
    case RowKind::PollingPaused:
    case RowKind::PollingStalled:
    case RowKind::LogNotWritable: return {};
    }
    return {};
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
    // Without an offset function every time is written as UTC offset 0.
    return rfc3339(when, offsetMinutes_ ? offsetMinutes_(when) : 0);
}

void SiteBus::attach(Station& station, Supervisor& supervisor) {
    // Detaching first means a second attach never leaves the bus subscribed twice or to the old
    // station.
    detach();
    station_ = &station;
    supervisor_ = &supervisor;
    // The line tap joins at the Source stage and the bus itself at Outcome, so a released line is
    // pushed before the supervision's reaction to it is heard.
    station.events.subscribe(lines_, EventStage::Source);
    station.events.subscribe(*this, EventStage::Outcome);
    supervisor.subscribe(*this);
    supervisor.subscribeJournal(*this);
    // The status's "since" is the time of this attach, not of the process start.
    since_ = time(station.clock.now());
    publishStatus();
    rowsChanged();
}

void SiteBus::detach() {
    // station_ and supervisor_ are set and cleared together, so testing one covers both.
    if (station_ == nullptr) return;
    station_->events.unsubscribe(lines_);
    station_->events.unsubscribe(*this);
    supervisor_->unsubscribe(*this);
    supervisor_->unsubscribeJournal(*this);
    station_ = nullptr;
    supervisor_ = nullptr;
}

void SiteBus::publishStatus() {
    if (station_ == nullptr) return;
    const auto& s = station_->state;
    std::string payload = R"({"online":true,"since":")" + since_ + R"(","version":)" + jsonText(version_) +
                          R"(,"port":)";
    // The port is given only once settings are confirmed and a port number above zero is known,
    // e.g. "Com 3"; otherwise it is null.
    payload += s.settingsConfirmed && s.portNumber > 0 ? jsonText("Com " + std::to_string(s.portNumber))
                                                       : std::string("null");
    payload += s.range64 ? R"(,"range":"00-63")" : R"(,"range":"00-31")";
    // Another station publishing under the same prefix tells itself apart by its run.
    payload += R"(,"run":)" + jsonText(run_) + "}";
    outbox_.setRetained(statusTopic(), std::move(payload));
}

void SiteBus::indicatorShown(int unit, IndicatorColour colour) {
    // Units outside 0..kUnitCount-1 are dropped, since the colour array is indexed directly.
    if (unit < 0 || unit >= kUnitCount) return;
    auto& known = colour_[static_cast<std::size_t>(unit)];
    // Every answer sets the colour again; the site hears of changes only.
    if (known == colour) return;
    known = colour;
    publishUnit(unit);
}

void SiteBus::publishUnit(int unit) {
    const auto u = static_cast<std::size_t>(unit);
    // A unit whose colour has never been shown has no state to publish yet, because colour_ starts
    // empty for every unit.
    if (!colour_[u] || supervisor_ == nullptr) return;
    std::string payload = R"({"unit":)" + std::to_string(unit) + R"(,"indicator":")" + colourName(*colour_[u]) +
                          R"(","silent":)" + (silent_[u] ? "true" : "false") + R"(,"lastAnswer":)";
    LocalDateTime when;
    // lastAnswer fills when only when it returns true; otherwise the field is null.
    payload += supervisor_->lastAnswer(unit, when) ? '"' + time(when) + '"' : std::string("null");
    payload += std::string(R"(,"alarm":)") + (alarm_[u] ? "true" : "false") + R"(,"name":)" +
               jsonUtf8Text(supervisor_->unitName(unit)) + '}';
    outbox_.setRetained(prefix_ + "unit/" + twoDigitText(unit) + "/state", std::move(payload));
}

void SiteBus::rowsChanged() {
    if (supervisor_ == nullptr) return;
    const auto same = [](const LocalDateTime& a, const LocalDateTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
               a.second == b.second;
    };
    // Places 0..kUnitCount-1 hold the units' alarm rows, the next kUnitCount their no-answer rows,
    // then line-silent, then line-lost. For example, unit 7's no-answer row sits at kUnitCount +
    // 7.
    std::array<bool, 2 * kUnitCount + 2> present{};
    std::array<bool, kUnitCount> silent{};
    std::array<bool, kUnitCount> alarm{};
    // The rows where the supervision keeps them: the windows get the sorted copy, the site needs none.
    supervisor_->forEachRow([&](const SummaryRow& row) {
        std::size_t place = 0;
        switch (row.kind) {
        case RowKind::Alarm: place = static_cast<std::size_t>(row.unit); break;
        case RowKind::NoAnswer: place = static_cast<std::size_t>(kUnitCount + row.unit); break;
        case RowKind::LineSilent: place = 2 * kUnitCount; break;
        case RowKind::LineLost: place = 2 * kUnitCount + 1; break;
        case RowKind::PollingStopped:
        case RowKind::PollingPaused:
        case RowKind::PollingStalled:
        case RowKind::LogNotWritable: return;
        }
        present[place] = true;
        // A row returned to normal but not yet acknowledged still exists, yet no longer makes its
        // unit silent or alarmed.
        if (row.kind == RowKind::NoAnswer && row.state != RowState::ReturnedUnacknowledged)
            silent[static_cast<std::size_t>(row.unit)] = true;
        if (row.kind == RowKind::Alarm && row.state != RowState::ReturnedUnacknowledged)
            alarm[static_cast<std::size_t>(row.unit)] = true;
        RowSeen& seen = rows_[place];
        // Every change of any row comes here: only the rows that changed are written again.
        if (seen.present && seen.state == row.state && same(seen.time, row.time) && seen.text == row.text &&
            seen.acknowledgedBy == row.acknowledgedBy && same(seen.acknowledgedAt, row.acknowledgedAt) &&
            seen.count == row.count)
            return;
        // The comparison covers every published field, so a change in any one of them (count,
        // acknowledger, times) rewrites the whole row.
        seen = RowSeen{true, row.state, row.time, row.acknowledgedAt, row.text, row.acknowledgedBy, row.count};
        const std::string name = siteRowName(row.kind, row.unit);
        std::string payload = R"({"row":")" + name + R"(","unit":)" + unitJson(row.unit) + R"(,"state":")" +
                              stateName(row.state) + R"(","since":")" + time(row.time) + R"(","text":)" +
                              jsonText(row.text) + R"(,"acknowledgedBy":)";
        // acknowledgedBy and acknowledgedAt are null together, unless the row is acknowledged or
        // names an acknowledger.
        if (row.acknowledgedBy.empty() && row.state != RowState::ActiveAcknowledged) {
            payload += R"(null,"acknowledgedAt":null)";
        } else {
            payload += jsonText(row.acknowledgedBy) + R"(,"acknowledgedAt":")" + time(row.acknowledgedAt) + "\"";
        }
        // How often it was raised before an acknowledgement, from when.
        payload += R"(,"count":)" + std::to_string(row.count) + R"(,"firstSince":")" +
                   time(row.since.year == 0 ? row.time : row.since) + R"(","name":)" +
                   jsonUtf8Text(row.unit >= 0 ? supervisor_->unitName(row.unit) : std::string()) + "}";
        // firstSince falls back to the row's own time when the row carries no since (year 0).
        outbox_.setRetained(prefix_ + "alarm/" + name, std::move(payload));
    });
    for (std::size_t place = 0; place < rows_.size(); ++place) {
        // Only places below 2*kUnitCount+2 are ever marked present in rows_, so the first test
        // skips the higher places before present is read.
        if (!rows_[place].present || present[place]) continue;
        rows_[place].present = false;
        const std::string name = place < kUnitCount                  ? twoDigitText(static_cast<int>(place))
                                 : place < 2 * kUnitCount            ? twoDigitText(static_cast<int>(place) - kUnitCount) + "-silent"
                                 : place == 2 * kUnitCount           ? std::string("line-silent")
                                                                     : std::string("line-lost");
        // An empty retained value is set for a row that has gone since the last call.
        outbox_.setRetained(prefix_ + "alarm/" + name, {});
    }
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        // A unit's state goes out again only when its silent or alarm flag changed; its colour
        // changes reach publishUnit through indicatorShown.
        if (silent[u] == silent_[u] && alarm[u] == alarm_[u]) continue;
        silent_[u] = silent[u];
        alarm_[u] = alarm[u];
        publishUnit(unit);
    }
    // The summary is handed to the outbox on every call, and the outbox drops values that did not
    // change.
    publishSummary();
}

void SiteBus::publishSummary() {
    if (supervisor_ == nullptr) return;
    int silent = 0;
    // The silent count comes from silent_, so it follows the flags just updated by rowsChanged.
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
    // Each unit has its own line sequence, starting at 1 for its first line of this bus object.
    const auto seq = ++lineSeq_[static_cast<std::size_t>(unit)];
    std::string payload = R"({"seq":)" + std::to_string(seq) + R"(,"time":")" + time(station_->clock.now()) +
                          R"(","unit":)" + std::to_string(unit) + R"(,"text":)";
    appendJsonText(payload, line);
    payload += '}';
    outbox_.push(prefix_ + "unit/" + twoDigitText(unit) + "/line", std::move(payload));
}

void SiteBus::write(const JournalEntry& entry) {
    // Event sequence numbers run from 1 for each bus object, and the run identifies which sequence
    // they belong to.
    std::string payload = R"({"seq":)" + std::to_string(++eventSeq_) + R"(,"run":)" + jsonText(run_) +
                          R"(,"time":")" + time(entry.time) + R"(","event":)" + jsonText(entry.event) +
                          R"(,"unit":)" + unitJson(entry.unit) + R"(,"text":)";
    appendJsonText(payload, entry.text);
    payload += '}';
    outbox_.push(prefix_ + "event", std::move(payload));
}

void SiteBus::carryOut(const SiteCommand& command) {
    std::string reason = command.refused;
    // A reason given when the command was read wins, and then the supervisor is not touched.
    if (reason.empty() && supervisor_ != nullptr) {
        if (command.name == "ack") {
            RowKind kind{};
            int unit = 0;
            bool present = false;
            // An acknowledgement goes through only when a row of that kind and unit exists right
            // now. A well-formed name with no live row is refused just like an unknown name.
            if (rowOfName(command.row, kind, unit)) {
                supervisor_->forEachRow(
                    [&](const SummaryRow& row) { present = present || (row.kind == kind && row.unit == unit); });
            }
            if (present) supervisor_->acknowledge(kind, unit, command.by);
            else reason = "the alarm summary has no row " + jsonText(command.row);
        } else if (command.name == "ack-all") {
            supervisor_->acknowledgeAll(command.by);
        } else if (command.name == "silence") {
            supervisor_->silence();
        } else {
            reason = "unknown command";
        }
    }
    const bool ok = reason.empty();
    // The outcome, refused or carried out, is journalled through the supervisor as a SITE-COMMAND
    // event naming who sent it.
    if (supervisor_ != nullptr) {
        std::string text = command.name;
        if (!command.row.empty()) text += " " + jsonText(command.row);
        text += " from the site by " + jsonText(command.by) + (ok ? ": carried out" : ": refused, " + reason);
        supervisor_->noteStationEvent("SITE-COMMAND", text);
    }
    // row is echoed only for ack; id and by are null when empty, so the sender can match the
    // result to its own command.
    std::string payload = R"({"command":)" + jsonText(command.name) + R"(,"row":)" +
                          (command.name == "ack" ? jsonText(command.row) : std::string("null")) +
                          R"(,"ok":)" + (ok ? "true" : "false") + R"(,"reason":)" +
                          (ok ? std::string("null") : jsonText(reason)) + R"(,"id":)" +
                          (command.id.empty() ? std::string("null") : jsonText(command.id)) + R"(,"by":)" +
                          (command.by.empty() ? std::string("null") : jsonText(command.by)) + "}";
    outbox_.push(prefix_ + "cmd/result", std::move(payload));
}

}  // namespace corvanta
