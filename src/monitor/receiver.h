#pragma once
#include <chrono>
#include <string>
#include <variant>

#include "protocol/station.h"

namespace corvanta {

// An SOH in the idle state: a reply frame has begun.
struct FrameBegun {
    friend bool operator==(const FrameBegun&, const FrameBegun&) = default;
};

// What a unit's reply said: text to add to its pending text, or a NAK,
// nothing to report (whatever followed the NAK is dropped with it).
enum class ReplyKind : std::uint8_t { Text, Nak };

// An ETX ended the frame of a unit 00..63: its text, without the trailer.
struct FrameComplete {
    int unit = 0;
    ReplyKind kind = ReplyKind::Text;
    std::string text;
    friend bool operator==(const FrameComplete&, const FrameComplete&) = default;
};

// A frame that changes nothing: its address had no STX behind it, named no
// unit, or its text passed kMaxFrameText (the rest of it, up to its ETX, is
// discarded).
struct BadFrame {
    friend bool operator==(const BadFrame&, const BadFrame&) = default;
};

// What one byte did to the reply receiver; monostate: nothing to act on.
using ReceiverStep = std::variant<std::monostate, FrameBegun, FrameComplete, BadFrame>;

// One byte of a poll reply, arrived at now. Touches nothing but the
// receiver's record: what the frame means for the unit is the caller's.
ReceiverStep receiveReplyByte(ReplyReceiver& rx, char c, std::chrono::steady_clock::time_point now);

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
