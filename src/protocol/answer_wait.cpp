/*
 * expectAnswer sets a deadline kAnswerWithin ahead on the station's monotonic clock.
 * answerOverdue, called repeatedly, ends the wait and tells the operator once that deadline has
 * passed.
 */
#include "protocol/answer_wait.h"

namespace corvanta {

void expectAnswer(Station& station, AnswerWait& wait, const std::string& address) {
    wait.pending = true;
    wait.address = address;
    wait.due = station.clock.monotonicNow() + kAnswerWithin;
}

bool answerOverdue(Station& station, AnswerWait& wait) {
    if (!wait.pending || station.clock.monotonicNow() < wait.due) return false;
    // Ending the wait before showing the message makes later calls return false, so the operator
    // is told only once.
    endAnswerWait(wait);
    showStationMessage(station, kAppTitle, "Unit " + wait.address + " does not answer");
    return true;
}

}  // namespace corvanta
