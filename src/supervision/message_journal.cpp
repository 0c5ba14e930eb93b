/*
 * Journals each new message text once: through the supervisor when the run is framed, else to the
 * beforeFrame sink, if any.
 */
#include "supervision/message_journal.h"

namespace corvanta {

void MessageJournal::messageShown(const std::string&, const std::string& text) {
    if (text == last_) return;
    last_ = text;
    if (framed_ && framed_()) {
        supervisor_.noteStationEvent("STATION-MESSAGE", text);
    } else if (beforeFrame_ != nullptr) {
        beforeFrame_->write({station_.clock.now(), "STATION-MESSAGE", -1, text});
    }
}

void MessageJournal::sessionShown() {
    if (!station_.state.portOpenFailed) last_.clear();
}

}  // namespace corvanta
