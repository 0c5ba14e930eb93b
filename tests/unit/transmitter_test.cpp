// When the character on the line has left, as the transmitter decides it
// from what the port reports at each look.
#include <gtest/gtest.h>

#include <vector>

#include "link/transmitter.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using us = std::chrono::microseconds;

constexpr us kCharacter{521};

struct Look {
    us at;              // after the hand-over
    PortOutput output;  // what the port reports then
};

struct Case {
    const char* what;
    us hold;
    std::vector<Look> looks;  // in order; the last one finds the character gone
    us sentNoSoonerThan;
};

TEST(Transmitter, ACharacterHasLeftOnlyOnceTheLineAndTheQueueSaySo) {
    const TxTime t0{std::chrono::seconds(100)};
    const std::vector<Case> cases = {
        {"queue empty at the first look", 0us, {{521us, {}}}, 521us},
        {"the settle after a frame's last character", 600us, {{1121us, {}}}, 1121us},
        {"two bytes still queued", 0us, {{521us, {true, 2}}, {1563us, {}}, {2084us, {}}}, 2084us},
        {"the system did not take it at once", 0us, {{521us, {false, 0}}, {1042us, {}}}, 1042us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transmitter tx;
        noteCharacterQueued(tx, c.hold > 0us);
        noteHandedOver(tx, t0, kCharacter, c.hold);
        EXPECT_EQ(tx.txState, c.hold > 0us ? TxState::Settling : TxState::Sending);
        // Never before the character time and the hold.
        EXPECT_EQ(checkCharacter(tx, t0 + kCharacter + c.hold - 1us, kCharacter, {}), CharacterCheck::Wait);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const auto due = characterCheckDue(tx);
            ASSERT_TRUE(due.has_value());
            EXPECT_LE(*due, t0 + c.looks[i].at) << "look " << i;
            const auto result = checkCharacter(tx, t0 + c.looks[i].at, kCharacter, c.looks[i].output);
            EXPECT_EQ(result, i + 1 == c.looks.size() ? CharacterCheck::Sent : CharacterCheck::Wait)
                << "look " << i;
            if (result == CharacterCheck::Sent) {
                EXPECT_GE(c.looks[i].at, c.sentNoSoonerThan);
            }
        }
        EXPECT_FALSE(characterCheckDue(tx).has_value());
    }
}

TEST(Transmitter, StatesFollowTheFrameAndThePause) {
    Transmitter tx;
    EXPECT_EQ(tx.txState, TxState::Idle);
    noteTurnedToSend(tx);
    EXPECT_EQ(tx.txState, TxState::Settling);
    noteFrameDrained(tx, true, true);
    EXPECT_EQ(tx.txState, TxState::AwaitingReply);
    noteFrameDrained(tx, true, false);
    EXPECT_EQ(tx.txState, TxState::Pausing);
    noteFrameDrained(tx, false, false);
    EXPECT_EQ(tx.txState, TxState::Idle);
    // A closed port takes the character's send-complete with it.
    noteHandedOver(tx, TxTime{}, kCharacter, 0us);
    noteLineClosed(tx);
    EXPECT_FALSE(characterCheckDue(tx).has_value());
}

}  // namespace
}  // namespace corvanta
