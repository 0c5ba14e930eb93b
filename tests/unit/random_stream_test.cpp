// Random and mutated reply streams, with a fixed seed: no byte sequence may
// break the receiver's invariants or grow what it holds past its bounds.
#include <gtest/gtest.h>

#include <random>

#include "station/dispatch.h"
#include "monitor/unit_log.h"
#include "remote/remote_session.h"
#include "protocol/session.h"
#include "test_station.h"

namespace corvanta {
namespace {

using testing::replyFrame;
using testing::TestStation;

// A unit's text never passes kMaxPendingText once a reply is complete, and a
// reply adds at most kMaxFrameText - 1 characters (the trailer is cut off)
// to it before the bound is enforced in the same event.
constexpr std::size_t kPendingBound = kMaxPendingText;

class StreamMaker {
public:
    explicit StreamMaker(std::uint32_t seed) : random_(seed) {}

    std::string validFrame() {
        static const char* const texts[] = {
            "\x15",         "",          "Door open\r\n", "abc\r\ndef\r\n", "\x1b[1a" "Fire\r\n",
            "\x1b[0a\r\n", "\x1b[1",     "a\r\n",         "part",           "a\rb\n",
            "x\n",         "\x1b[2Jcd\r\n", "\r",         "\x15" "junk",
        };
        return replyFrame(twoDigitText(pick(0, 70)), texts[pick(0, 13)]);  // some beyond 63
    }

    std::string mutated() {
        std::string stream;
        for (int frames = pick(1, 6); frames > 0; --frames) stream += validFrame();
        for (int mutations = pick(0, 4); mutations > 0 && !stream.empty(); --mutations) {
            const auto at = static_cast<std::size_t>(pick(0, static_cast<int>(stream.size()) - 1));
            switch (pick(0, 5)) {
            case 0: stream[at] = static_cast<char>(pick(0, 255)); break;
            case 1: stream.insert(at, 1, interesting()); break;
            case 2: stream.erase(at, 1); break;
            case 3: stream.insert(at, stream.substr(at, pick(1, 12))); break;
            case 4: stream.resize(at); break;
            default: stream[at] = interesting(); break;
            }
        }
        return stream;
    }

    std::string noise() {
        std::string stream(pick(0, 300), '\0');
        for (auto& c : stream) c = pick(0, 3) == 0 ? interesting() : static_cast<char>(pick(0, 255));
        return stream;
    }

    // A frame longer than any bound, or a unit that never ends its line.
    std::string giant() {
        const std::string filler = pick(0, 1) ? std::string(1, 'a') : std::string("ab\r\n");
        std::string text;
        const auto size = static_cast<std::size_t>(pick(30000, 70000));
        while (text.size() < size) text += filler;
        if (pick(0, 1)) text += "\x1b[";
        // After an ETX, so a frame left open by an earlier stream does not swallow it.
        return ETX + replyFrame("05", text);
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    char interesting() {
        static const char bytes[] = {SOH, STX, ETX, NAK, ESC, CR, LF, '[', '1', '0', 'a', '5'};
        return bytes[pick(0, sizeof bytes - 1)];
    }
    std::mt19937 random_;
};

void checkInvariants(const SessionState& s) {
    ASSERT_LE(s.receiver.rxText.size(), kMaxFrameText);
    ASSERT_GE(s.receiver.rxState, RxState::Idle);
    ASSERT_LE(s.receiver.rxState, RxState::Discard);
    ASSERT_LE(s.receiver.rxAddressText.size(), 3u);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        ASSERT_LE(s.unitPending[unit].size(), kPendingBound) << unit;
        ASSERT_TRUE(s.unitAlarm[unit] == 0 || s.unitAlarm[unit] == 1) << unit;
    }
}

// One stream in ten switches the mode somewhere inside it.
void run(TestStation& t, StreamMaker& maker, const std::string& stream) {
    const int switchAt = maker.pick(0, 9) == 0 ? maker.pick(0, static_cast<int>(stream.size())) : -1;
    t.port.feed(stream);
    for (int at = 0; t.port.waiting() > 0; ++at) {
        if (at == switchAt) {
            t.state.exclusiveMode ? endRemoteSession(t.station) : enterExclusiveMode(t.station);
        }
        onCommEvent(t.station, CommReceive);
        ASSERT_LE(t.state.receiver.rxText.size(), kMaxFrameText);
    }
}

struct RandomStreamTest : ::testing::TestWithParam<bool> {};

TEST_P(RandomStreamTest, BoundsHoldForThousandsOfStreams) {
    const bool exclusive = GetParam();
    TestStation t;
    t.startPolling();
    if (exclusive) enterExclusiveMode(t.station);
    StreamMaker maker(exclusive ? 1u : 2u);
    std::size_t largestPending = 0;
    for (int round = 0; round < 4000; ++round) {
        const int kind = maker.pick(0, 199);
        const auto stream = kind == 0 ? maker.giant() : kind < 60 ? maker.noise() : maker.mutated();
        ASSERT_NO_FATAL_FAILURE(run(t, maker, stream));
        ASSERT_NO_FATAL_FAILURE(checkInvariants(t.state)) << "round " << round;
        largestPending = std::max(largestPending, t.state.unitPending[5].size());
    }
    // The streams did reach the bound, or the test proves little.
    if (!exclusive) {
        EXPECT_GT(largestPending, kMaxPendingText / 2);
    }
    // Whatever came before, a clean reply is still understood.
    if (t.state.exclusiveMode) endRemoteSession(t.station);
    t.shell.indicators.clear();
    t.port.feed(std::string(1, ETX));  // ends any frame still open
    while (t.port.waiting() > 0) onCommEvent(t.station, CommReceive);
    t.state.unitAlarm[42] = 0;
    t.receive(replyFrame("42", "\x15"));
    ASSERT_FALSE(t.shell.indicators.empty());
    EXPECT_EQ(t.shell.indicators.back().unit, 42);
}

INSTANTIATE_TEST_SUITE_P(Modes, RandomStreamTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exclusive" : "Poll"; });

}  // namespace
}  // namespace corvanta
