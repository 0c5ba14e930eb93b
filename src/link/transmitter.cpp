#include "link/transmitter.h"

#include <algorithm>

namespace corvanta {

void noteCharacterQueued(Transmitter& tx, bool heldForSettle) {
    tx.txState = heldForSettle ? TxState::Settling : TxState::Sending;
}

void noteHandedOver(Transmitter& tx, TxTime now, std::chrono::nanoseconds characterTime,
                    std::chrono::nanoseconds holdAfterSent) {
    tx.leftAt = now + characterTime;
    tx.holdAfterSent = holdAfterSent;
    // The first look comes when the character and its hold are over: on a
    // line that keeps pace that one look is all it takes.
    tx.checkAt = tx.leftAt + holdAfterSent;
    tx.queueSeen = false;
    tx.characterPending = true;
}

void noteTurnedToSend(Transmitter& tx) { tx.txState = TxState::Settling; }

void noteFrameDrained(Transmitter& tx, bool pauseFollows, bool replyDue) {
    tx.txState = !pauseFollows ? TxState::Idle : replyDue ? TxState::AwaitingReply : TxState::Pausing;
}

void noteLineIdle(Transmitter& tx) {
    if (!tx.characterPending) tx.txState = TxState::Idle;
}

void noteLineClosed(Transmitter& tx) {
    tx.characterPending = false;
    tx.queueSeen = false;
    tx.txState = TxState::Idle;
}

std::optional<TxTime> characterCheckDue(const Transmitter& tx) {
    if (!tx.characterPending) return std::nullopt;
    return tx.checkAt;
}

CharacterCheck checkCharacter(Transmitter& tx, TxTime now, std::chrono::nanoseconds characterTime,
                              const PortOutput& output) {
    if (!tx.characterPending || now < tx.checkAt) return CharacterCheck::Wait;
    if (!output.handedOver) {
        // The character time counts from this hand-over.
        tx.leftAt = now + characterTime;
        tx.checkAt = tx.leftAt + tx.holdAfterSent;
        return CharacterCheck::Wait;
    }
    if (output.queued > 0) {
        tx.queueSeen = true;
        tx.checkAt = now + characterTime * output.queued;
        return CharacterCheck::Wait;
    }
    if (tx.queueSeen) {
        // An empty queue says the last byte went to the adapter, not that it
        // has left it: a full character time from here.
        tx.queueSeen = false;
        tx.leftAt = std::max(tx.leftAt, now + characterTime);
    }
    if (const auto due = tx.leftAt + tx.holdAfterSent; now < due) {
        tx.checkAt = due;
        return CharacterCheck::Wait;
    }
    tx.characterPending = false;
    return CharacterCheck::Sent;
}

}  // namespace corvanta
