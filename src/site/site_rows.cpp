// The Alarm Summary's rows on the site bus: every row the desk has, under a
// name the site acknowledges it by, written again only when it changed.
#include "protocol/frames.h"
#include "site/site_bus.h"
#include "site/site_json.h"

namespace corvanta {

namespace {

// The return after the switch only serves a value outside the three states.
const char* stateName(RowState state) {
    switch (state) {
    case RowState::ActiveUnacknowledged: return "active-unacknowledged";
    case RowState::ActiveAcknowledged: return "active-acknowledged";
    case RowState::ReturnedUnacknowledged: return "returned-unacknowledged";
    }
    return "active-unacknowledged";
}

// Station rows have unit -1, written as null.
std::string unitJson(int unit) { return unit < 0 ? std::string("null") : std::to_string(unit); }

// The station's own rows, after the units' alarms and silences, in this order.
constexpr RowKind kStationRows[] = {RowKind::LineSilent,     RowKind::LineLost,      RowKind::LogNotWritable,
                                    RowKind::PollingStopped, RowKind::PollingPaused, RowKind::PollingStalled};
// The places are kUnitCount alarm rows, then kUnitCount no-answer rows, then the six station rows,
// so each row has a fixed slot in rows_.
static_assert(std::size(kStationRows) + 2 * kUnitCount == SiteBus::kRowPlaces);

// Unit 7's alarm is place 7 and its no-answer row is kUnitCount + 7; PollingPaused is 2 *
// kUnitCount + 4. A kind not in the list gives kRowPlaces, which rowsChanged skips.
std::size_t placeOf(RowKind kind, int unit) {
    if (kind == RowKind::Alarm) return static_cast<std::size_t>(unit);
    if (kind == RowKind::NoAnswer) return static_cast<std::size_t>(kUnitCount + unit);
    std::size_t place = 2 * kUnitCount;
    for (const RowKind station : kStationRows) {
        if (station == kind) return place;
        ++place;
    }
    return place;
}

// The inverse of placeOf, which gives the name of a place whose row has gone.
std::string nameOfPlace(std::size_t place) {
    if (place < kUnitCount) return siteRowName(RowKind::Alarm, static_cast<int>(place));
    if (place < 2 * kUnitCount) return siteRowName(RowKind::NoAnswer, static_cast<int>(place) - kUnitCount);
    return siteRowName(kStationRows[place - 2 * kUnitCount], -1);
}

// Only the six date and time fields are compared.
bool sameTime(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

}  // namespace

// These names are also the station rows' names, which siteRowOfName matches back; LogNotWritable
// is just log.
const char* siteRowKind(RowKind kind) {
    switch (kind) {
    case RowKind::Alarm: return "alarm";
    case RowKind::NoAnswer: return "no-answer";
    case RowKind::LineSilent: return "line-silent";
    case RowKind::LineLost: return "line-lost";
    case RowKind::LogNotWritable: return "log";
    case RowKind::PollingStopped: return "polling-stopped";
    case RowKind::PollingPaused: return "polling-paused";
    case RowKind::PollingStalled: return "polling-stalled";
    }
    return "alarm";
}

std::string siteRowName(RowKind kind, int unit) {
    // Unit rows carry the unit as two digits, which siteRowOfName reads back; the no-answer row
    // adds -silent.
    if (kind == RowKind::Alarm) return twoDigitText(unit);
    if (kind == RowKind::NoAnswer) return twoDigitText(unit) + "-silent";
    // The station's own rows are named as their kind: one of each.
    return siteRowKind(kind);
}

// Station names are tried first; after that the name is two digits, optionally with -silent (nine
// bytes in all), so 07-silent is unit 7's no-answer row. kind and unit may be set even when it
// returns false for a unit at or past kUnitCount.
bool siteRowOfName(std::string_view name, RowKind& kind, int& unit) {
    for (const RowKind station : kStationRows) {
        if (name != siteRowKind(station)) continue;
        kind = station;
        unit = -1;
        return true;
    }
    const bool silent = name.size() == 9 && name.substr(2) == "-silent";
    if (name.size() != 2 && !silent) return false;
    if (name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9') return false;
    unit = (name[0] - '0') * 10 + (name[1] - '0');
    kind = silent ? RowKind::NoAnswer : RowKind::Alarm;
    return unit < kUnitCount;
}

void SiteBus::rowsChanged() {
    if (supervisor_ == nullptr) return;
    std::array<bool, kRowPlaces> present{};
    std::array<bool, kUnitCount> silent{};
    std::array<bool, kUnitCount> alarm{};
    std::array<bool, kUnitCount> renamed{};
    for (int unit = 0; unit < kUnitCount; ++unit) {
        // A reload that names a unit anew: its state and its rows say the new name.
        const auto u = static_cast<std::size_t>(unit);
        // A changed name marks the unit renamed, so its state is written again even if nothing
        // else changed.
        if (names_[u] == supervisor_->unitName(unit)) continue;
        names_[u] = supervisor_->unitName(unit);
        renamed[u] = true;
    }
    // The rows where the supervision keeps them: the windows get the sorted copy, the site needs none.
    supervisor_->forEachRow([&](const SummaryRow& row) {
        const std::size_t place = placeOf(row.kind, row.unit);
        if (place >= kRowPlaces) return;
        present[place] = true;
        // A unit counts as silent or in alarm only while its row has not returned; a returned,
        // unacknowledged row is still published.
        if (row.kind == RowKind::NoAnswer && row.state != RowState::ReturnedUnacknowledged)
            silent[static_cast<std::size_t>(row.unit)] = true;
        if (row.kind == RowKind::Alarm && row.state != RowState::ReturnedUnacknowledged)
            alarm[static_cast<std::size_t>(row.unit)] = true;
        publishRow(place, row);
    });
    // A row that was published before and is missing now gets an empty retained value, which
    // clears its topic.
    for (std::size_t place = 0; place < rows_.size(); ++place) {
        if (!rows_[place].present || present[place]) continue;
        rows_[place].present = false;
        outbox_.setRetained(prefix_ + "alarm/" + nameOfPlace(place), {});
    }
    for (int unit = 0; unit < kUnitCount; ++unit) {
        const auto u = static_cast<std::size_t>(unit);
        const char* unheard = unheardName(supervisor_->unheardOnLine(unit));
        // A real change resets unitSince_; a rename alone republishes the state and leaves
        // unitSince_ as it is.
        const bool changed = silent[u] != silent_[u] || alarm[u] != alarm_[u] || unheard != unheard_[u];
        if (!changed && !renamed[u]) continue;
        silent_[u] = silent[u];
        alarm_[u] = alarm[u];
        unheard_[u] = unheard;
        if (changed) unitSince_[u].clear();
        publishUnit(unit);
    }
    publishSummary();
}

void SiteBus::publishRow(std::size_t place, const SummaryRow& row) {
    RowSeen& seen = rows_[place];
    // Station rows have no unit, and so an empty name.
    const std::string& name = row.unit >= 0 ? supervisor_->unitName(row.unit) : std::string();
    // Every change of any row comes here: only the rows that changed are written again.
    if (seen.present && seen.state == row.state && sameTime(seen.time, row.time) && seen.text == row.text &&
        seen.acknowledgedBy == row.acknowledgedBy && sameTime(seen.acknowledgedAt, row.acknowledgedAt) &&
        seen.count == row.count && seen.name == name)
        return;
    // The seen copy is updated before the payload is built, so the next identical call returns
    // early.
    seen = RowSeen{true, row.state, row.time, row.acknowledgedAt, row.text, row.acknowledgedBy, name, row.count};
    const std::string rowName = nameOfPlace(place);
    // text is line bytes and goes through the Latin-1 jsonText; name comes from the settings as
    // UTF-8 and uses jsonUtf8Text. firstSince takes row.time when row.since has year 0.
    std::string payload = R"({"row":")" + rowName + R"(","unit":)" + unitJson(row.unit) + R"(,"state":")" +
                          stateName(row.state) + R"(","since":")" + time(row.time) + R"(","text":)" +
                          jsonText(row.text) + R"(,"acknowledgedBy":)";
    // An acknowledged row always gets a name and a time, even an empty name; any other state
    // without a name writes both as null.
    if (row.acknowledgedBy.empty() && row.state != RowState::ActiveAcknowledged) {
        payload += R"(null,"acknowledgedAt":null)";
    } else {
        payload += jsonText(row.acknowledgedBy) + R"(,"acknowledgedAt":")" + time(row.acknowledgedAt) + "\"";
    }
    // How often it was raised before an acknowledgement, from when.
    payload += R"(,"count":)" + std::to_string(row.count) + R"(,"firstSince":")" +
               time(row.since.year == 0 ? row.time : row.since) + R"(","name":)" + jsonUtf8Text(name) +
               R"(,"kind":")" + siteRowKind(row.kind) + "\"}";
    // The topic is prefix_ followed by alarm/ and the row's name, e.g. alarm/07-silent.
    outbox_.setRetained(prefix_ + "alarm/" + rowName, std::move(payload));
}

}  // namespace corvanta
