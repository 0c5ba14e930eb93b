/*
 * Sends each journal entry to the systemd journal when built with it: the formatted line as
 * MESSAGE, a warning or notice priority chosen from the event name, and the event, unit and text
 * as fields of their own. Without it, write does nothing.
 */
#include "platform/system_log.h"

#ifdef CORVANTA_HAVE_SYSTEMD
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

namespace corvanta {

void SystemLog::write(const JournalEntry& entry) {
#ifdef CORVANTA_HAVE_SYSTEMD
    // Alarms and lost lines are warnings; acknowledgements and returns notices.
    const bool warning = entry.event == "ALARM-ON" || entry.event == "NO-ANSWER" ||
                         entry.event == "LINE-SILENT" || entry.event == "LINE-LOST" ||
                         entry.event == "LOG-NOT-WRITABLE" || entry.event == "POLLING-STOPPED" ||
                         entry.event == "POLLING-STALLED";
    const std::string message = journalLine(entry);
    // A negative unit marks an entry about the line rather than a unit, so the field reads "line";
    // unit 3 gives "3".
    const std::string unit = entry.unit < 0 ? std::string("line") : std::to_string(entry.unit);
    sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", warning ? LOG_WARNING : LOG_NOTICE,
                    "SYSLOG_IDENTIFIER=corvanta", "CORVANTA_EVENT=%s", entry.event.c_str(),
                    "CORVANTA_UNIT=%s", unit.c_str(), "CORVANTA_TEXT=%s", entry.text.c_str(), nullptr);
#else
    (void)entry;
#endif
}

}  // namespace corvanta
