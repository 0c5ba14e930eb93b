#pragma once
// The transmitter's steps over its record (SessionState::transmitter): the
// state of the line and the timing of the character on it. The port adapter
// reports what it did and what it sees (a character handed over, the bytes
// still queued for the line); these steps decide when the character has left
// and so when its send-complete is due. The engine's one wait takes the
// next deadline from here.
#include <chrono>
#include <optional>

#include "protocol/session_state.h"

namespace corvanta {

using TxTime = std::chrono::steady_clock::time_point;

// What the port sees of its output at a look.
struct PortOutput {
    // Every byte written is with the operating system; false: the port still
    // holds some itself (the system's buffer was full) and has just pushed them on.
    bool handedOver = true;
    int queued = 0;  // bytes in the system's output queue
};

// The pacer queued a frame's character; last with a settle: Settling.
void noteCharacterQueued(Transmitter& tx, bool heldForSettle);
// The port handed the character to the system at now: it has left no sooner
// than one character time later, and the line is held for holdAfterSent after that.
void noteHandedOver(Transmitter& tx, TxTime now, std::chrono::nanoseconds characterTime,
                    std::chrono::nanoseconds holdAfterSent);
// RTS off and the settle before a frame's first character.
void noteTurnedToSend(Transmitter& tx);
// The frame drained: the pause before the next poll follows (with the poll's
// reply due in it), or nothing does.
void noteFrameDrained(Transmitter& tx, bool pauseFollows, bool replyDue);
// Nothing is going out and nothing counts for the line (a session took it
// during the settle before a poll).
void noteLineIdle(Transmitter& tx);
// The port closed: a character that was out gets no send-complete.
void noteLineClosed(Transmitter& tx);

// When the character's send-complete wants a look at the port next; none
// while no character is out.
std::optional<TxTime> characterCheckDue(const Transmitter& tx);

enum class CharacterCheck { Wait, Sent };
// The look at the port once characterCheckDue() has passed: the character has
// left once no sooner than a character time after its hand-over, the system's
// queue is empty, and, if the queue held bytes at a look, a full character
// time after the look that first found it empty (an adapter may still be
// shifting the last byte out); then the hold. Wait: look again at
// characterCheckDue(). Sent: raise the send-complete.
CharacterCheck checkCharacter(Transmitter& tx, TxTime now, std::chrono::nanoseconds characterTime,
                              const PortOutput& output);

}  // namespace corvanta
