#include "simulator.h"

#include <cstdio>
#include <ctime>

#include "protocol/frames.h"

namespace corvanta::unitsim {

namespace {

constexpr std::array<std::string_view, 7> kKeyNames = {
    "Programming", "Up", "Down", "Enter", "Reset", "Save String input", "Erase character"};

}  // namespace

Simulator::Simulator(const Scenario& scenario, Trace& trace) : trace_(trace) {
    for (int unit = 0; unit < kUnitCount; ++unit) {
        if (scenario.emulated[unit]) units_[unit] = std::make_unique<Unit>(unit, scenario.scripts[unit]);
    }
}

std::string Simulator::unitList() const {
    std::string list;
    for (int unit = 0; unit < kUnitCount;) {
        if (!units_[unit]) {
            ++unit;
            continue;
        }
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
    for (const char c : bytes) {
        const auto frame = reader_.feed(c);
        if (!frame) continue;
        // Junk before this frame is traced before it, so the trace keeps the line's order.
        if (const auto junk = reader_.takeJunk(); !junk.empty()) trace_.line("<-", "junk", junk);
        out += answer(*frame);
    }
    if (const auto junk = reader_.takeJunk(); !junk.empty()) trace_.line("<-", "junk", junk);
    return out;
}

std::string Simulator::answer(const StationFrame& frame) {
    const int number = addressNumber(frame.address);
    Unit* unit = number >= 0 && number < kUnitCount ? units_[number].get() : nullptr;
    const std::string who = frame.address;
    std::string kind;
    std::string reply;
    std::string replyKind;
    const std::string_view payload = frame.payload;
    const std::time_t now = std::time(nullptr);

    if (payload == std::string_view(&ENQ, 1)) {
        kind = "poll";
        if (unit) reply = unit->answerPoll(Unit::Clock::now());
        replyKind = "reply";
    } else if (payload == kReadClockPayload) {
        kind = "read clock";
        if (unit) reply = unit->answerReadClock(now);
        // The six packed-BCD bytes read best as hex: 25 is day 25.
        replyKind = "clock";
        for (std::size_t i = 4; i < reply.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(reply[i]));
            replyKind += hex;
        }
    } else if (payload.substr(0, kSetClockPayload.size()) == kSetClockPayload) {
        kind = "set clock";
        if (unit && !unit->setClock(payload.substr(kSetClockPayload.size()), now)) {
            kind = "set clock (not a valid date)";
        }
    } else {
        kind = "frame";
        for (std::size_t k = 0; k < kKeyPayloads.size(); ++k) {
            if (payload != kKeyPayloads[k]) continue;
            kind = "key " + std::string(kKeyNames[k]);
            if (unit) reply = unit->answerKey(static_cast<RemoteKey>(k));
            replyKind = "screen";
        }
    }
    if (!unit) kind += " (no such unit)";
    trace_.line("<-", who + " " + kind, frame.raw);
    if (!reply.empty()) trace_.line("->", who + " " + replyKind, reply);
    return reply;
}

}  // namespace corvanta::unitsim
