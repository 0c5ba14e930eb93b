#pragma once
// Commands that a unit answers at once: Read Clock with its clock, Programming
// with its screen. Nothing on the line says that a unit is not there, so the
// operator is told when no answer has begun within kAnswerWithin. The wait is
// checked on the watchdog's tick, once a second, so the message comes at most
// two seconds after the command.
#include <chrono>
#include <string>

#include "protocol/station.h"

namespace corvanta {

// Units answer within milliseconds; the margin below one second leaves room
// for a watchdog tick that comes late.
inline constexpr std::chrono::milliseconds kAnswerWithin{900};

// The command to address has just gone out.
void expectAnswer(Station& station, AnswerWait& wait, const std::string& address);
// The answer has begun, or can no longer come: the wait is over, unreported.
// The one way a wait ends.
inline void endAnswerWait(AnswerWait& wait) { wait.pending = false; }
// A reply has begun, or polling starts afresh: no poll's reply is due.
inline void endPollReplyWait(PollReplyWait& wait) { wait.due = false; }
// True once, when the wait has passed unanswered: the operator has been told
// "Unit NN does not answer".
bool answerOverdue(Station& station, AnswerWait& wait);

}  // namespace corvanta
