// What the engine keeps across a restart, as one text file written whole
// and renamed (the caller's part), and what it shows on the site bus.
//
//   corvanta-notify-state<TAB>1
//   next<TAB>id
//   incident<TAB>key<TAB>identity<TAB>generation<TAB>start<TAB>present<TAB>acknowledged<TAB>normal<TAB>ended<TAB><row>
//   done<TAB>step id                        a step of the incident above that went to the queue
//   notified<TAB>recipient<TAB>level<TAB>at
//   queue<TAB>id<TAB>attempts<TAB>next try<TAB>queued at<TAB>kind<TAB>level<TAB>recipient<TAB>rule<TAB>held back
//   row<TAB><row>                           a row of the message above
//
// <row> is RowRef's eleven fields. Times are seconds since 1970; texts are
// escaped as the station's state file escapes them.
#include <charconv>

#include "notify/engine.h"
#include "site/site_json.h"
#include "supervision/state_file.h"

namespace corvanta::notify {

namespace {

constexpr std::string_view kHeader = "corvanta-notify-state\t1";
// The number of fields a row takes. putRow writes exactly these and getRow demands exactly this
// many after its start, so a row must always end its line.
constexpr std::size_t kRowFields = 11;

// Writes the row's eleven fields, each after a tab, in the same order as getRow's table reads
// them. Only unit, the fifth, goes out as a plain integer; the others are escaped so that tabs and
// newlines in them cannot break the line.
void putRow(std::string& out, const RowRef& r) {
    for (const std::string* field : {&r.site, &r.station, &r.row, &r.kind}) out += '\t' + escapedField(*field);
    out += '\t' + std::to_string(r.unit);
    for (const std::string* field : {&r.name, &r.text, &r.since, &r.state, &r.acknowledgedBy, &r.acknowledgedAt})
        out += '\t' + escapedField(*field);
}

// True only when from_chars took the whole text without error, so "12x", an empty field or a value
// past the type's range is refused. On failure from_chars leaves value as it was.
template <typename Number>
bool number(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The nullptr in the table marks the unit's slot, which is read as a number; every other slot must
// unescape. A line with one field more or less than at + 11 fails.
bool getRow(const std::vector<std::string_view>& f, std::size_t at, RowRef& r) {
    if (f.size() != at + kRowFields) return false;
    std::string* texts[] = {&r.site, &r.station, &r.row, &r.kind, nullptr, &r.name, &r.text,
                            &r.since, &r.state, &r.acknowledgedBy, &r.acknowledgedAt};
    for (std::size_t i = 0; i < kRowFields; ++i) {
        if (texts[i] == nullptr) {
            if (!number(f[at + i], r.unit)) return false;
            continue;
        }
        auto value = unescapedField(f[at + i]);
        if (!value) return false;
        *texts[i] = std::move(*value);
    }
    return true;
}

}  // namespace

// Clears dirty_ first, then writes the header, the next id, and each incident followed by its done
// and notified lines, then each queued message followed by its row lines. That order is required,
// because restore attaches each done, notified and row line to the incident or queue line nearest
// above it. inFlight is not written.
std::string Engine::save() {
    dirty_ = false;
    std::string out(kHeader);
    out += "\nnext\t" + std::to_string(nextId_) + "\n";
    for (const auto& [key, i] : incidents_) {
        out += "incident\t" + escapedField(key) + '\t' + escapedField(i.identity) + '\t' + std::to_string(i.generation) +
               '\t' + std::to_string(secondsOf(i.start)) + '\t' + (i.present ? "1" : "0") + '\t' +
               (i.acknowledged ? "1" : "0") + '\t' + (i.normal ? "1" : "0") + '\t' + std::to_string(secondsOf(i.endedAt));
        putRow(out, i.ref);
        out += '\n';
        for (const std::string& step : i.done) out += "done\t" + escapedField(step) + '\n';
        for (const Notified& n : i.notified)
            out += "notified\t" + escapedField(n.recipient) + '\t' + std::to_string(n.level) + '\t' +
                   std::to_string(secondsOf(n.at)) + '\n';
    }
    // Ten fields; kind goes out as its integer value, and restore checks that value against the
    // enum's range.
    for (const Outgoing& o : queue_) {
        const Message& m = o.message;
        out += "queue\t" + std::to_string(o.id) + '\t' + std::to_string(o.attempts) + '\t' +
               std::to_string(secondsOf(o.nextTry)) + '\t' + std::to_string(secondsOf(o.queuedAt)) + '\t' +
               std::to_string(static_cast<int>(m.kind)) + '\t' + std::to_string(m.level) + '\t' +
               escapedField(m.recipient) + '\t' + escapedField(m.rule) + '\t' + std::to_string(m.heldBack) + '\n';
        for (const RowRef& row : m.rows) {
            // putRow starts with its own tab, so the line reads "row", a tab, then the eleven
            // fields: 1 + kRowFields in all.
            out += "row";
            putRow(out, row);
            out += '\n';
        }
    }
    return out;
}

// Reads line by line, splitting at '\n'; a last line without one is still read. Blank lines after
// the header are skipped. Both containers are emptied at the start and again on any failure, so an
// error never leaves half a file loaded. Restored messages come back with inFlight false.
std::optional<std::string> Engine::restore(std::string_view text) {
    incidents_.clear();
    queue_.clear();
    const auto fail = [&](int line) {
        incidents_.clear();
        queue_.clear();
        return std::optional<std::string>("line " + std::to_string(line) + " is not one this program writes");
    };
    // These point at the record that later lines belong to. An incident line clears outgoing and a
    // queue line clears incident, so a done line after a queue line, or a row line after an
    // incident line, fails. Map nodes stay put and deque push_back keeps references valid, so
    // neither pointer dangles.
    Incident* incident = nullptr;
    Outgoing* outgoing = nullptr;
    int line = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view current = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line;
        if (line == 1) {
            if (current != kHeader) return fail(line);
            continue;
        }
        if (current.empty()) continue;
        const std::vector<std::string_view> f = tabFields(current);
        long long a = 0, b = 0, c = 0;
        // A next line that does not parse falls through, matches nothing else and fails at the
        // end. If there are several, the last one wins, and it may still be raised below.
        if (f[0] == "next" && f.size() == 2 && number(f[1], nextId_)) continue;
        // Nine fields plus the row: 20 in all. Each flag is true only for exactly "1"; any other
        // text reads as false.
        if (f[0] == "incident" && f.size() == 9 + kRowFields) {
            Incident read;
            const auto key = unescapedField(f[1]);
            const auto identity = unescapedField(f[2]);
            if (!key || !identity || !number(f[3], read.generation) || !number(f[4], a) || !number(f[8], b) ||
                !getRow(f, 9, read.ref))
                return fail(line);
            read.identity = *identity;
            read.start = timeOfSeconds(a);
            read.present = f[5] == "1";
            read.acknowledged = f[6] == "1";
            read.normal = f[7] == "1";
            read.endedAt = timeOfSeconds(b);
            // A repeated key replaces the earlier incident, and later done and notified lines go
            // to the new one.
            incident = &(incidents_[*key] = std::move(read));
            outgoing = nullptr;
            continue;
        }
        if (f[0] == "done" && f.size() == 2 && incident != nullptr) {
            const auto step = unescapedField(f[1]);
            if (!step) return fail(line);
            incident->done.insert(*step);
            continue;
        }
        if (f[0] == "notified" && f.size() == 4 && incident != nullptr) {
            const auto recipient = unescapedField(f[1]);
            int level = 0;
            if (!recipient || !number(f[2], level) || !number(f[3], a)) return fail(line);
            incident->notified.push_back({*recipient, level, timeOfSeconds(a)});
            continue;
        }
        // kind must lie between 0 and the value of MessageKind::Resolved, or the line fails rather
        // than casting to an unknown kind.
        if (f[0] == "queue" && f.size() == 10) {
            Outgoing read;
            int kind = 0;
            const auto recipient = unescapedField(f[7]);
            const auto rule = unescapedField(f[8]);
            if (!number(f[1], read.id) || !number(f[2], read.attempts) || !number(f[3], a) || !number(f[4], b) ||
                !number(f[5], kind) || kind < 0 || kind > static_cast<int>(MessageKind::Resolved) ||
                !number(f[6], read.message.level) || !recipient || !rule || !number(f[9], read.message.heldBack))
                return fail(line);
            read.nextTry = timeOfSeconds(a);
            read.queuedAt = timeOfSeconds(b);
            read.message.kind = static_cast<MessageKind>(kind);
            read.message.recipient = *recipient;
            read.message.rule = *rule;
            queue_.push_back(std::move(read));
            outgoing = &queue_.back();
            incident = nullptr;
            (void)c;
            continue;
        }
        if (f[0] == "row" && outgoing != nullptr) {
            RowRef row;
            if (!getRow(f, 1, row)) return fail(line);
            outgoing->message.rows.push_back(std::move(row));
            continue;
        }
        // Reached by an unknown tag, a wrong field count, or a done, notified or row line with no
        // record above it.
        return fail(line);
    }
    if (line == 0) return fail(1);
    // Raises nextId_ above every restored queue id and generation, whatever the next line said.
    // For example, next 5 with a queued id 9 gives 10.
    for (const Outgoing& o : queue_) nextId_ = std::max(nextId_, o.id + 1);
    for (const auto& [key, i] : incidents_) nextId_ = std::max(nextId_, i.generation + 1);
    // What was just read matches the file, so nothing is yet worth saving again.
    dirty_ = false;
    wake_ = clock_.now();
    return std::nullopt;
}

// Counts what waits per "station/row": one for each pending item, and one for each row of each
// queued message, so a message that carries a row twice counts it twice. A row that is gone and
// has nothing waiting, or that was never told of and has nothing waiting, gets no topic. Counts
// for keys with no incident are dropped. For example, a present row with no one told and one
// pending item gives {"notified":[],"waiting":1}.
std::map<std::string, std::string> Engine::rowTopics(int offsetMinutes) const {
    std::map<std::string, int> waiting;
    for (const auto& [name, state] : recipients_)
        for (const Item& item : state.pending) ++waiting[item.incident];
    for (const Outgoing& o : queue_)
        for (const RowRef& row : o.message.rows) ++waiting[row.station + "/" + row.row];
    std::map<std::string, std::string> topics;
    for (const auto& [key, incident] : incidents_) {
        const auto w = waiting.find(key);
        const int count = w == waiting.end() ? 0 : w->second;
        if (!incident.present && count == 0) continue;
        if (incident.notified.empty() && count == 0) continue;
        std::string payload = R"({"notified":[)";
        bool first = true;
        for (const Notified& n : incident.notified) {
            // The recipient is written as JSON text and the time as RFC 3339 at the caller's
            // offset in minutes.
            payload += std::string(first ? "" : ",") + R"({"recipient":)" + jsonUtf8Text(n.recipient) +
                       R"(,"level":)" + std::to_string(n.level) + R"(,"at":")" + rfc3339At(n.at, offsetMinutes) + "\"}";
            first = false;
        }
        payload += R"(],"waiting":)" + std::to_string(count) + "}";
        topics.emplace(key, std::move(payload));
    }
    return topics;
}

}  // namespace corvanta::notify
