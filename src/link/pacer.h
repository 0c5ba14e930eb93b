#pragma once
#include <string>

#include "protocol/station.h"

namespace corvanta {

inline constexpr int kSettleBeforeFrame = 500;  // counts before the first character
inline constexpr int kSettleAfterFrame = 3000;  // counts after the last character

// Puts frame on the line one character per send-complete, RTS off around it.
// Replaces whatever was left of a frame still queued.
void startTransmission(Station& station, std::string frame);
// Its two halves, for a caller that decides between them whether to send:
// RTS off and the settle before a first character; then the frame queued
// (replacing what was left of one) and its first character written.
void turnLineToSend(Station& station);
void sendFrame(Station& station, std::string frame);
// Next character; or, once the frame is out (the port has held the line for
// the settle after the last character), RTS on, and true so that the caller
// hands the line on (next poll, end of a session).
bool onSendComplete(Station& station);
// Blocking settle wait of count units.
void settleDelay(Station& station, int count);

}  // namespace corvanta
