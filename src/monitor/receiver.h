#pragma once
#include <chrono>
#include <string>

#include "protocol/station.h"

namespace corvanta {

// One received character of a reply: reassembles reply frames, colours the
// unit, collects its text and, when the reply ends, releases every complete
// line in it.
void receiveReplyChar(Station& station);
// The same for a byte already read.
void receiveReplyByte(Station& station, char c);

// A reply frame has begun (its SOH came) and has not ended yet. Such a reply
// is the answer to the last poll even when a session has taken the line since,
// so the bytes that finish it are still the receiver's.
bool replyInProgress(const SessionState& s);

// How long the line must have been quiet before the next poll frame ends an
// unfinished reply. On a half-duplex line a unit cannot still be talking once
// the station sends, so a reply that lost its ETX is over by then; this is
// about 38 character times, longer than the 16 ms for which USB serial
// adapters may hold received bytes back, so a reply still arriving is kept.
inline constexpr std::chrono::milliseconds kReplySilence{20};

// Called as the station sends a frame (its next poll, or a session's key or
// clock frame): a reply frame that is still unfinished after kReplySilence of
// quiet is dropped, credited to no unit, and the receiver waits for the next SOH.
void endSilentReply(Station& station);

// The poll frame to pollAddress has begun: its unit's reply is due.
void expectPollReply(Station& station);
// A frame has drained: when it was the poll, its reply window starts now; a
// session's frame that cut the poll short leaves no reply due.
void notePollFrameDrained(Station& station);
// A byte that begins a frame (SOH) now begins the last poll's reply: no
// reply has begun since that poll, and either no other frame has gone out
// since or the poll's window is still open.
bool pollReplyDue(const Station& station);

// How long after a poll frame has left the line its unit may still begin the
// reply: the pause before the next poll, when the unit would have to be
// talking, and the time USB serial adapters may hold received bytes back.
inline constexpr std::chrono::milliseconds kReplyWindow =
    std::chrono::milliseconds(kPollIntervalMs) + kReplySilence;

}  // namespace corvanta
