#pragma once
// The bodies a webhook posts, apart from the posting so that they can be
// checked (and fuzzed) without a server.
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
