/*
 * Follows the alarm rows that stations report as incidents, decides per rule which recipients are
 * owed which message, and queues those messages for the channels. rowChanged and the
 * expectSnapshot/snapshotDone pair keep incidents current. tick then runs consider on each
 * incident, which records wanted steps per recipient through want, and release turns each
 * recipient's pending steps into grouped messages under an hourly flood bound. takeReady hands
 * queued messages out in order per recipient, result feeds each outcome back with retry back-off
 * and reports, and nextWake tells the caller when tick or a send is next due. Step ids of step
 * name, incident generation and recipient keep each message from being sent twice.
 */
#include "notify/engine.h"

#include <algorithm>
#include <climits>

namespace corvanta::notify {

namespace {

// These rows describe a station's own state rather than an alarm, and their since is not used as
// an identity.
bool synthetic(const RowRef& ref) {
    return ref.kind == "station-offline" || ref.kind == "station-stopped" || ref.kind == "conflict";
}

// For example, "L2.7|mailto:a@b" is level 2 of generation 7 for that recipient. A new generation
// makes the old ids in done match nothing.
std::string stepId(const std::string& step, std::uint64_t generation, const std::string& recipient) {
    return step + "." + std::to_string(generation) + "|" + recipient;
}

// The repeat due now of a rule's level 1 at first: 0 before the first.
long long repeatIndex(const Rule& rule, TimePoint first, TimePoint now) {
    // Integer division of durations. For example, with a 10 min repeat, first at 12:00 and now
    // 12:25, the result is 2, so step R2 is due. Before 12:10 it is 0, and no repeat is sent.
    if (rule.repeat.count() <= 0 || now < first) return 0;
    return (now - first) / rule.repeat;
}

}  // namespace

const char* messageKindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Raised: return "raised";
    case MessageKind::Escalated: return "escalated";
    case MessageKind::Repeated: return "repeated";
    case MessageKind::Acknowledged: return "acknowledged";
    case MessageKind::Normal: return "returned to normal";
    case MessageKind::Held: return "held";
    case MessageKind::Resolved: return "resolved";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void Engine::configure(EngineSettings settings) {
    settings_ = std::move(settings);
    // Waking now makes the next tick weigh every incident against the new rules.
    wake_ = clock_.now();
}

// Recipients on a refreshing channel get periodic refreshes and a resolved message instead of ack
// and normal messages, and they have no flood bound.
bool Engine::refreshing(std::string_view recipient) const { return settings_.refresh.contains(channelOf(recipient)); }

void Engine::wakeAt(TimePoint when) {
    // Keeps only the earliest wake asked for.
    if (!wake_ || when < *wake_) wake_ = when;
}

void Engine::rowChanged(const RowChange& change) {
    const std::string key = change.station + "/" + change.row;
    const TimePoint now = clock_.now();
    auto found = incidents_.find(key);
    // Every change, even an ignored one, asks for a tick now.
    wakeAt(now);
    // Removal of a row. It is ignored when the row is unknown or already gone, for example on a
    // repeated removal. The incident is kept, not erased, so its follow-ups can still be sent.
    if (!change.now) {
        if (found == incidents_.end() || !found->second.present) return;
        Incident& incident = found->second;
        incident.present = false;
        incident.seen = true;
        incident.endedAt = now;
        // A station takes a row away only once it is acknowledged and
        // normal (an acknowledged row returning, a returned row acknowledged).
        if (incident.ref.state != "acknowledged" && !synthetic(incident.ref)) {
            // Because of that, a removed alarm row counts as acknowledged, dated now when the
            // station gave no time. Synthetic rows are not marked acknowledged.
            incident.acknowledged = true;
            if (incident.ref.acknowledgedAt.empty()) incident.ref.acknowledgedAt = rfc3339At(now, 0);
        }
        incident.normal = true;
        dirty_ = true;
        return;
    }
    const RowRef& ref = *change.now;
    // Alarms are told apart by their since; all synthetic rows share an empty identity.
    const std::string identity = synthetic(ref) ? std::string() : ref.since;
    if (found != incidents_.end()) {
        Incident& incident = found->second;
        // The same matter: the same first raising, or a station's own state
        // for as long as it lasts (a last will tells no time).
        if (synthetic(ref) ? incident.present : incident.identity == identity) {
            const bool acknowledged = ref.state == "acknowledged";
            // Only a move from acknowledged back to unacknowledged starts a new generation.
            if (incident.acknowledged && !acknowledged) {
                // Raised again after an acknowledgement: told of afresh.
                incident.generation = nextId_++;
                incident.start = now;
                incident.notified.clear();
            }
            const std::string since = incident.ref.since;
            incident.ref = ref;
            // Synthetic rows keep the since of their first report, so the start they show does not
            // move.
            if (synthetic(ref)) incident.ref.since = since;
            incident.present = true;
            incident.seen = true;
            incident.acknowledged = acknowledged;
            incident.normal = ref.state == "returned";
            dirty_ = true;
            return;
        }
        // A different identity means a new raising, so the old incident is replaced by a fresh one
        // with a new generation, start and done set.
        incidents_.erase(found);
    }
    // When full, ended incidents past their keep time are dropped first. If the table is still
    // full, the row is only reported, never followed.
    if (incidents_.size() >= kMaxIncidents) {
        forgetEnded();
        if (incidents_.size() >= kMaxIncidents) {
            reports_.push_back({"NOTIFY-FAILED", ref.station, ref.row, 0, {},
                                "more than " + std::to_string(kMaxIncidents) + " rows at once; this one is not followed",
                                ref.unit});
            return;
        }
    }
    Incident incident;
    incident.ref = ref;
    incident.identity = identity;
    incident.generation = nextId_++;
    // Delays count from the row's raising as its station saw it, never from the future.
    const auto since = parseRfc3339(ref.since);
    // For example, an unparsable since, or one later than now, starts the delays at now.
    incident.start = since && *since < now ? *since : now;
    incident.acknowledged = ref.state == "acknowledged";
    incident.normal = ref.state == "returned";
    incidents_.emplace(key, std::move(incident));
    dirty_ = true;
}

void Engine::expectSnapshot() {
    // Must run before a snapshot's rowChanged calls. It marks present incidents as unseen and
    // leaves gone ones seen, and each row the snapshot reports sets seen again.
    for (auto& [key, incident] : incidents_) incident.seen = !incident.present;
}

void Engine::snapshotDone() {
    for (auto& [key, incident] : incidents_) {
        if (incident.seen) continue;
        const auto slash = key.find('/');
        // Each present incident the snapshot did not mention is removed. The removal path never
        // erases from incidents_, so this loop's iterator stays valid.
        rowChanged({key.substr(0, slash), key.substr(slash + 1), std::nullopt});
    }
}

void Engine::want(const std::string& key, const Incident& incident, const std::string& step,
                  const std::string& recipient, MessageKind kind, int level, const std::string& rule,
                  bool volatileStep) {
    const std::string id = stepId(step, incident.generation, recipient);
    // Volatile steps (refreshes) skip the done check because they are sent again and again under
    // one id.
    if (!volatileStep && incident.done.contains(id)) return;
    Recipient& state = recipients_[recipient];
    const std::string pendingId = key + "|" + id;
    // A step already pending for this incident and recipient is not queued twice. Its id leaves
    // pendingIds when the step is released or dropped.
    if (!state.pendingIds.insert(pendingId).second) return;
    state.pending.push_back(Item{key, step, kind, level, rule, incident.generation, clock_.now(), volatileStep});
}

void Engine::consider(const std::string& key, Incident& incident) {
    const TimePoint now = clock_.now();
    bool normalAsked = false;
    std::string firstRule;
    for (const Rule& rule : settings_.rules) {
        // Rules without levels, or that do not match the row, are skipped. The first match names
        // the ack and normal messages, and normal messages go out if any matching rule asks for
        // them.
        if (rule.levels.empty() || !rule.matches(incident.ref)) continue;
        if (firstRule.empty()) firstRule = rule.name;
        normalAsked = normalAsked || rule.notifyNormal;
        // Levels and repeats are weighed only while standing(incident) holds; follow-ups below are
        // weighed regardless.
        if (!standing(incident)) continue;
        TimePoint due = incident.start;
        int reached = 0;
        for (std::size_t k = 0; k < rule.levels.size(); ++k) {
            // Level delays add up. For example, levels after 5 min and 10 min fall due at start+5
            // and start+15.
            due += rule.levels[k].after;
            if (due > now) {
                for (const std::string& recipient : rule.levels[k].recipients) {
                    Recipient& state = recipients_[recipient];
                    // A coming level close enough to be grouped is noted per recipient, so release
                    // can hold earlier steps and send them with it. Later levels are not looked
                    // at.
                    if (due <= now + settings_.group) state.upcoming.push_back(due);
                }
                wakeAt(due);
                break;
            }
            reached = static_cast<int>(k) + 1;
            for (const std::string& recipient : rule.levels[k].recipients)
                want(key, incident, "L" + std::to_string(k + 1), recipient,
                     k == 0 ? MessageKind::Raised : MessageKind::Escalated, reached, rule.name);
        }
        if (reached == 0 || rule.repeat.count() <= 0) continue;
        // Repeats count from the time level 1 fell due.
        const TimePoint first = incident.start + rule.levels[0].after;
        const long long n = repeatIndex(rule, first, now);
        // The next repeat's time is always woken for, even when none is due yet.
        wakeAt(first + (n + 1) * rule.repeat);
        if (n < 1) continue;
        for (int k = 0; k < reached; ++k) {
            for (const std::string& recipient : rule.levels[static_cast<std::size_t>(k)].recipients) {
                // A repeat goes to those told already, never in place of their first message.
                if (!incident.done.contains(stepId("L" + std::to_string(k + 1), incident.generation, recipient)))
                    continue;
                want(key, incident, "R" + std::to_string(n), recipient, MessageKind::Repeated, reached, rule.name);
            }
        }
    }
    // Follow-ups go only to those told of a raising or an escalation, at the highest level each
    // was told.
    if (incident.notified.empty()) return;
    std::map<std::string, int> told;
    for (const Notified& n : incident.notified) told[n.recipient] = std::max(told[n.recipient], n.level);
    for (const auto& [recipient, level] : told) {
        if (refreshing(recipient)) {
            if (!incident.present) {
                want(key, incident, "resolved", recipient, MessageKind::Resolved, level, firstRule);
                continue;
            }
            // refreshing() has just found this channel, so the lookup succeeds.
            const auto every = settings_.refresh.find(channelOf(recipient))->second;
            const auto last = refreshed_.find(key + "|" + recipient);
            // The first refresh needs an entry in refreshed_, which queueMessage writes when it
            // sends. An interval of 0 turns refreshes off.
            if (every.count() > 0 && last != refreshed_.end()) {
                if (last->second + every <= now)
                    want(key, incident, "refresh", recipient, MessageKind::Repeated, level, firstRule, true);
                else
                    wakeAt(last->second + every);
            }
            continue;
        }
        if (incident.acknowledged)
            want(key, incident, "ack", recipient, MessageKind::Acknowledged, level, firstRule);
        if (incident.normal && normalAsked)
            want(key, incident, "normal", recipient, MessageKind::Normal, level, firstRule);
    }
}

bool Engine::stillWanted(const Item& item) const {
    const auto found = incidents_.find(item.incident);
    // An item is dropped when its incident is gone or has a newer generation, or when the state it
    // reports no longer holds; for example, an ack item is dropped when the row is raised again.
    if (found == incidents_.end() || found->second.generation != item.generation) return false;
    const Incident& incident = found->second;
    switch (item.kind) {
    case MessageKind::Raised:
    case MessageKind::Escalated: return standing(incident);
    case MessageKind::Repeated: return item.volatileStep ? incident.present : standing(incident);
    case MessageKind::Acknowledged: return incident.acknowledged;
    case MessageKind::Normal: return incident.normal;
    case MessageKind::Resolved: return !incident.present;
    case MessageKind::Held: return true;
    }
    return false;
}

void Engine::tick() {
    const TimePoint now = clock_.now();
    // Cleared so that consider and release set only the wakes still needed.
    wake_.reset();
    forgetEnded();
    // Coming level times are rebuilt from scratch on every tick.
    for (auto& [name, state] : recipients_) state.upcoming.clear();
    for (auto& [key, incident] : incidents_) consider(key, incident);
    for (auto& [name, state] : recipients_) release(name, state);
    // Forgets a recipient once nothing waits, nothing was sent within the hour and its group
    // window has closed.
    std::erase_if(recipients_, [&](const auto& entry) {
        const Recipient& r = entry.second;
        return r.pending.empty() && r.sent.empty() && r.openUntil <= now;
    });
}

void Engine::release(const std::string& recipient, Recipient& state) {
    const TimePoint now = clock_.now();
    while (!state.sent.empty() && state.sent.front() + std::chrono::hours(1) <= now) state.sent.pop_front();
    // Each dropped item also leaves pendingIds, so it can be wanted again later.
    std::erase_if(state.pending, [&](const Item& item) {
        if (stillWanted(item)) return false;
        state.pendingIds.erase(item.incident + "|" + stepId(item.step, item.generation, recipient));
        return true;
    });
    if (state.pending.empty()) {
        state.heldSaid = false;
        state.heldBack = 0;
        return;
    }
    // After a send the recipient stays shut for one group interval, so steps arriving meanwhile go
    // out together.
    if (now < state.openUntil) {
        wakeAt(state.openUntil);
        return;
    }
    TimePoint earliest = state.pending.front().addedAt;
    for (const Item& item : state.pending) earliest = std::min(earliest, item.addedAt);
    std::optional<TimePoint> hold;
    for (const TimePoint due : state.upcoming)
        if (due <= earliest + settings_.group && (!hold || due > *hold)) hold = due;
    if (hold && *hold > now) {
        wakeAt(*hold);
        return;
    }
    // One message per (kind, level), taken in order of the kind's value, then the level.
    std::map<std::pair<int, int>, std::vector<Item>> groups;
    for (Item& item : state.pending) groups[{static_cast<int>(item.kind), item.level}].push_back(std::move(item));
    state.pending.clear();
    const bool bounded = !refreshing(recipient);
    // For example, a bound of 10 per hour with 8 sent in the last hour lets two groups go; the
    // rest are held back.
    int room = bounded ? settings_.floodPerHour - static_cast<int>(state.sent.size()) : INT_MAX;
    int heldBack = 0;
    bool sentAny = false;
    for (auto& [what, items] : groups) {
        if (room <= 0) {
            ++heldBack;
            // Held groups return to pending and keep their pendingIds.
            for (Item& item : items) state.pending.push_back(std::move(item));
            continue;
        }
        for (const Item& item : items)
            state.pendingIds.erase(item.incident + "|" + stepId(item.step, item.generation, recipient));
        queueMessage(recipient, std::move(items), static_cast<MessageKind>(what.first), what.second);
        if (bounded) {
            --room;
            state.sent.push_back(now);
        }
        sentAny = true;
    }
    if (sentAny) state.openUntil = now + settings_.group;
    state.heldBack = heldBack;
    if (heldBack == 0) {
        state.heldSaid = false;
        return;
    }
    // Wakes when the oldest send of the hour ages out and frees room.
    wakeAt(state.sent.front() + std::chrono::hours(1));
    // Only one Held notice per stretch of holding; it can be sent again once nothing has been held
    // back. The notice itself is not counted against the bound.
    if (state.heldSaid) return;
    state.heldSaid = true;
    Outgoing held;
    held.id = nextId_++;
    held.message.kind = MessageKind::Held;
    held.message.recipient = recipient;
    held.message.heldBack = heldBack;
    held.nextTry = held.queuedAt = now;
    queue_.push_back(std::move(held));
    dirty_ = true;
}

void Engine::queueMessage(const std::string& recipient, std::vector<Item> items, MessageKind kind, int level) {
    const TimePoint now = clock_.now();
    Outgoing out;
    out.id = nextId_++;
    out.message.kind = kind;
    out.message.level = level;
    out.message.recipient = recipient;
    out.nextTry = out.queuedAt = now;
    std::set<std::string> rules, rows;
    for (const Item& item : items) {
        // Every item passed stillWanted earlier in this release, so its incident is present.
        Incident& incident = incidents_.at(item.incident);
        // Rule names are joined by commas, each once; each row is listed once.
        if (!item.rule.empty() && rules.insert(item.rule).second)
            out.message.rule += (out.message.rule.empty() ? "" : ",") + item.rule;
        if (rows.insert(item.incident).second) out.message.rows.push_back(incident.ref);
        if (!item.volatileStep) incident.done.insert(stepId(item.step, item.generation, recipient));
        if (refreshing(recipient)) refreshed_[item.incident + "|" + recipient] = now;
        // Only raisings and escalations count as telling a recipient.
        if (kind != MessageKind::Raised && kind != MessageKind::Escalated) continue;
        incident.notified.push_back({recipient, level, now});
        // Told now, so the repeat that is due now would only say it again.
        for (const Rule& rule : settings_.rules) {
            if (rule.name != item.rule || rule.levels.empty()) continue;
            const long long n = repeatIndex(rule, incident.start + rule.levels[0].after, now);
            if (n >= 1) incident.done.insert(stepId("R" + std::to_string(n), item.generation, recipient));
        }
    }
    queue_.push_back(std::move(out));
    // Past the bound, the oldest queued message is dropped and reported for its first row.
    if (queue_.size() > kMaxQueued) {
        const Outgoing& oldest = queue_.front();
        const RowRef none;
        const RowRef& row = oldest.message.rows.empty() ? none : oldest.message.rows.front();
        reports_.push_back({"NOTIFY-FAILED", row.station, row.row, oldest.message.level, oldest.message.recipient,
                            "dropped: more than " + std::to_string(kMaxQueued) + " messages wait", row.unit});
        queue_.pop_front();
    }
    dirty_ = true;
}

// Bypasses grouping, the flood bound and step ids, and wakes at once.
void Engine::queueDirect(Message message) {
    Outgoing out;
    out.id = nextId_++;
    out.message = std::move(message);
    out.nextTry = out.queuedAt = clock_.now();
    queue_.push_back(std::move(out));
    dirty_ = true;
    wakeAt(clock_.now());
}

void Engine::forgetEnded() {
    const TimePoint now = clock_.now();
    for (auto it = incidents_.begin(); it != incidents_.end();) {
        // Ended incidents are kept for kKeepEnded so that late follow-ups still find them. Their
        // refresh times go with them.
        if (!it->second.present && it->second.endedAt + kKeepEnded <= now) {
            std::erase_if(refreshed_, [&](const auto& entry) { return entry.first.starts_with(it->first + "|"); });
            it = incidents_.erase(it);
            dirty_ = true;
        } else {
            ++it;
        }
    }
}

std::vector<Outgoing> Engine::takeReady() {
    const TimePoint now = clock_.now();
    std::vector<Outgoing> ready;
    // In order for each recipient: a follow-up never overtakes the message it follows.
    std::set<std::string> waiting;
    // A copy of each ready message is handed out, marked in flight in the queue. Messages behind
    // one that is in flight or not yet due wait their turn.
    for (Outgoing& out : queue_) {
        if (waiting.contains(out.message.recipient)) continue;
        if (out.inFlight || out.nextTry > now) {
            waiting.insert(out.message.recipient);
            continue;
        }
        out.inFlight = true;
        ready.push_back(out);
    }
    return ready;
}

void Engine::result(std::uint64_t id, const SendResult& result) {
    const TimePoint now = clock_.now();
    const auto found = std::find_if(queue_.begin(), queue_.end(), [&](const Outgoing& o) { return o.id == id; });
    // An unknown id is ignored, for example when the queue bound dropped the message during its
    // send.
    if (found == queue_.end()) return;
    Outgoing& out = *found;
    out.inFlight = false;
    const Message& message = out.message;
    std::string event = "NOTIFY-SENT";
    std::string text = messageKindName(message.kind);
    if (message.kind == MessageKind::Held) text += ": " + std::to_string(message.heldBack) + " more waiting";
    bool done = true;
    // Back-off doubles from retryFirst up to retryLongest. For example, with 30 s and 600 s, the
    // attempts wait 30, 60, 120 and so on, and the first retry reads "try 2 in 30 s".
    if (result.outcome == SendOutcome::Retry && now - out.queuedAt < settings_.giveUpAfter) {
        ++out.attempts;
        auto wait = settings_.retryFirst;
        for (int i = 1; i < out.attempts && wait < settings_.retryLongest; ++i) wait *= 2;
        wait = std::min(wait, settings_.retryLongest);
        out.nextTry = now + wait;
        event = "NOTIFY-RETRY";
        text += ", try " + std::to_string(out.attempts + 1) + " in " + std::to_string(wait.count()) + " s";
        done = false;
    } else if (result.outcome != SendOutcome::Sent) {
        event = "NOTIFY-FAILED";
        if (result.outcome == SendOutcome::Retry) text += ", given up after " + std::to_string(out.attempts + 1) + " tries";
    }
    if (!result.detail.empty()) text += ": " + result.detail;
    ChannelState& channel = channels_[channelOf(message.recipient)];
    const bool ok = result.outcome == SendOutcome::Sent;
    // since marks when the channel last turned between working and failing, or its first result.
    if (channel.ok != ok || channel.since == TimePoint{}) channel.since = now;
    channel.ok = ok;
    channel.error = ok ? std::string() : result.detail;
    if (message.rows.empty()) {
        // A message without rows, such as a Held notice, gives one report with no station and unit
        // -1.
        reports_.push_back({event, {}, {}, message.level, message.recipient, text, -1});
    } else {
        for (const RowRef& row : message.rows)
            reports_.push_back({event, row.station, row.row, message.level, message.recipient, text, row.unit});
    }
    // A retried message stays in its place, so it still blocks the ones behind it for the same
    // recipient.
    if (done) queue_.erase(found);
    dirty_ = true;
    wakeAt(now);
}

std::optional<TimePoint> Engine::nextWake() const {
    std::optional<TimePoint> next = wake_;
    // Only each recipient's first message can be due: the rest wait behind it.
    std::set<std::string> behind;
    for (const Outgoing& out : queue_) {
        // The insert comes before the in-flight check, so a message in flight still hides those
        // behind it; its result wakes the engine.
        if (!behind.insert(out.message.recipient).second || out.inFlight) continue;
        if (!next || out.nextTry < *next) next = out.nextTry;
    }
    return next;
}

// Reports are handed over once and then cleared.
std::vector<Report> Engine::takeReports() { return std::exchange(reports_, {}); }

std::map<std::string, int> Engine::held() const {
    std::map<std::string, int> counts;
    for (const auto& [name, state] : recipients_)
        if (state.heldBack > 0) counts[name] = state.heldBack;
    return counts;
}

}  // namespace corvanta::notify
