#pragma once
// The bodies a webhook posts, also for the notifier's own heartbeat or a
// test that wants to see them without a server.
#include <string>

#include "notify/channel.h"

namespace corvanta::notify {

// The documented JSON body (README "Notifications"): kind, level, rule,
// recipient, title, text, heldBack, rowCount and the first kRowsListed rows
// with every field of RowRef; unit is null for a row not of one unit.
std::string webhookBody(const Message& message);

// ntfy's JSON publish form: topic, title, message, priority, tags.
std::string ntfyBody(const std::string& topic, const Message& message);

}  // namespace corvanta::notify
