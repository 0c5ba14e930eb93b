/*
 * Turns the station's bytes into the units' answers: receive() feeds each byte to the frame
 * reader, and each completed frame goes to answer(), which picks the unit by the frame's address
 * and the action by the payload (poll, read clock, set clock, a remote key, or anything else).
 * Only emulated addresses hold a Unit, so frames for other addresses are traced with "(no such
 * unit)" and get no reply. The answers to all frames in one receive() call are joined into one
 * string, and replyDelayMs_ holds the longest late delay among that call's polls.
 */
#include "simulator.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "protocol/frames.h"

namespace corvanta::unitsim {

namespace {

// Indexed by position in kKeyPayloads, with the index also cast to RemoteKey, so the two must list
// the keys in the same order and kKeyPayloads may not be longer than this.
constexpr std::array<std::string_view, 7> kKeyNames = {
    "Programming", "Up", "Down", "Enter", "Reset", "Save String input", "Erase character"};

// The six packed-BCD bytes of a clock reply read best as hex: 25 is day 25.
std::string clockFields(std::string_view reply) {
    std::string fields;
    // Starts at 4 to skip the ESC "[" "TD" prefix; an empty reply (no unit) gives empty text.
    for (std::size_t i = 4; i < reply.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(reply[i]));
        fields += hex;
    }
    return fields;
}

}  // namespace

Simulator::Simulator(const Scenario& scenario, Trace& trace) : trace_(trace) {
    for (int unit = 0; unit < kUnitCount; ++unit) {
        // Addresses left unemulated keep a null pointer, which answer() reads as no such unit.
        if (scenario.emulated[unit]) units_[unit] = std::make_unique<Unit>(unit, scenario.scripts[unit]);
    }
}

void Simulator::startClocks(std::time_t unitTime, std::time_t now) {
    for (auto& unit : units_) {
        if (unit) unit->setClockTime(unitTime, now);
    }
}

std::string Simulator::unitList() const {
    std::string list;
    for (int unit = 0; unit < kUnitCount;) {
        if (!units_[unit]) {
            ++unit;
            continue;
        }
        // Extends the run over consecutive emulated addresses: units 00..31 and 40 give
        // "00-31,40".
        int last = unit;
        while (last + 1 < kUnitCount && units_[last + 1]) ++last;
        if (!list.empty()) list += ',';
        list += twoDigitText(unit);
        if (last > unit) list += '-' + twoDigitText(last);
        unit = last + 1;
    }
    return list;
}

std::string Simulator::receive(std::string_view bytes) {
    std::string out;
    // Reset for each call, since the delay applies only to the bytes this call returns.
    replyDelayMs_ = 0;
    for (const char c : bytes) {
        const auto frame = reader_.feed(c);
        if (!frame) continue;
        // Junk before this frame is traced before it, so the trace keeps the line's order.
        if (const auto junk = reader_.takeJunk(); !junk.empty()) trace_.line("<-", "junk", junk);
        out += answer(*frame);
    }
    // Junk after the last frame, or in a call with no complete frame, is traced at the end.
    if (const auto junk = reader_.takeJunk(); !junk.empty()) trace_.line("<-", "junk", junk);
    return out;
}

std::string Simulator::answer(const StationFrame& frame) {
    const int number = addressNumber(frame.address);
    // The range check comes before indexing; a negative or too large number means no unit.
    Unit* unit = number >= 0 && number < kUnitCount ? units_[number].get() : nullptr;
    const std::string who = frame.address;
    std::string kind;
    std::string reply;
    std::string replyKind;
    std::string event;
    const std::string_view payload = frame.payload;
    const std::time_t now = std::time(nullptr);

    // A poll is a payload of the single ENQ byte.
    if (payload == std::string_view(&ENQ, 1)) {
        kind = "poll";
        if (unit) reply = unit->answerPoll(Unit::Clock::now());
        // With several polls in one call, the longest delay wins, because the whole joined reply
        // waits once.
        if (unit) replyDelayMs_ = std::max(replyDelayMs_, unit->answerDelayMs());
        replyKind = "reply";
    } else if (payload == kReadClockPayload) {
        kind = "read clock";
        if (unit) reply = unit->answerReadClock(now);
        replyKind = "clock" + clockFields(reply);
    } else if (payload.substr(0, kSetClockPayload.size()) == kSetClockPayload) {
        kind = "set clock";
        // An invalid date leaves the unit's clock as it was and only changes the trace text.
        if (unit && !unit->setClock(payload.substr(kSetClockPayload.size()), now)) {
            kind = "set clock (not a valid date)";
        }
        // The clock as the unit now keeps it, in the order of the frame's
        // digits, so that the command can be checked against its effect.
        if (unit) event = who + " unit clock" + clockFields(unit->answerReadClock(now));
    } else {
        kind = "frame";
        // A payload matching no key keeps kind "frame" and gets no reply.
        for (std::size_t k = 0; k < kKeyPayloads.size(); ++k) {
            if (payload != kKeyPayloads[k]) continue;
            kind = "key " + std::string(kKeyNames[k]);
            if (unit) reply = unit->answerKey(static_cast<RemoteKey>(k));
            replyKind = "screen";
        }
    }
    if (!unit) kind += " (no such unit)";
    trace_.line("<-", who + " " + kind, frame.raw);
    if (!event.empty()) trace_.line("==", event);
    if (!reply.empty()) trace_.line("->", who + " " + replyKind, reply);
    return reply;
}

}  // namespace corvanta::unitsim
