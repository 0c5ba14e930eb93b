/*
 * Turns a Message and its rows into the words every channel sends. cleanText makes each bus field
 * one line of valid UTF-8 within a bound, and cutText trims at a character boundary with an
 * ellipsis. rowTitle and rowState describe one row, and groupState and heldText describe a whole
 * message. subjectLine and bodyText join these, and each checks for the Held kind first, since a
 * held message is told only by its count.
 */
#include "notify/message_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "notify/utf8.h"

namespace corvanta::notify {

namespace {

// Three bytes, which cutText reserves out of the bound.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

// False when the text ends before from + count, as well as on any non-digit.
bool isDigits(std::string_view text, std::size_t from, std::size_t count) {
    if (text.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The site comes from the first row only; the subject and body name it once for the whole message.
std::string siteOf(const Message& message) {
    return message.rows.empty() ? std::string() : cleanText(message.rows.front().site, 100);
}

// How a group of rows stands, for the subject: "not acknowledged", "escalated to level 2", ...
std::string groupState(const Message& message) {
    switch (message.kind) {
    case MessageKind::Raised: return "not acknowledged";
    case MessageKind::Escalated: return "escalated to level " + std::to_string(message.level);
    case MessageKind::Repeated: return "still not acknowledged";
    case MessageKind::Acknowledged: return "acknowledged";
    case MessageKind::Normal: return "returned to normal";
    case MessageKind::Resolved: return "resolved";
    case MessageKind::Held: break;
    }
    return {};
}

std::string heldText(int count) {
    return count == 1 ? "1 more message waits" : std::to_string(count) + " more messages wait";
}

}  // namespace

std::string cutText(std::string_view text, std::size_t bound) {
    if (text.size() <= bound) return std::string(text);
    // A bound too small to hold even the ellipsis yields an empty string.
    if (bound < kEllipsis.size()) return {};
    // For example, a bound of 10 on a 12-byte text starts the cut at byte 7; if byte 7 is a
    // continuation byte, the cut steps back to its character's lead byte, so the result stays
    // within 10 bytes.
    std::size_t end = bound - kEllipsis.size();
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

std::string cleanText(std::string_view text, std::size_t bound) {
    std::string out;
    out.reserve(std::min(text.size(), bound + 8));
    // Decoding stops a little past the bound: the cut needs only to know there is more.
    for (std::size_t at = 0; at < text.size() && out.size() <= bound;) {
        std::size_t length = 1;
        // utf8::next sets length to the bytes it consumed, so at advances by whole characters.
        char32_t point = utf8::next(text, at, length);
        at += length;
        // C0 controls, DEL, the C1 range 0x80-0x9F and the two Unicode line separators each become
        // one space, which keeps the text on one line.
        const bool control = point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F) || point == 0x2028 ||
                             point == 0x2029;
        utf8::append(out, control ? U' ' : point);
    }
    // Decoding stops once out passes the bound, so a longer text leaves out over the bound and the
    // cut then adds the ellipsis.
    return cutText(out, bound);
}

std::string kindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Raised: return "raised";
    case MessageKind::Escalated: return "escalated";
    case MessageKind::Repeated: return "repeated";
    case MessageKind::Acknowledged: return "acknowledged";
    case MessageKind::Normal: return "normal";
    case MessageKind::Held: return "held";
    case MessageKind::Resolved: return "resolved";
    }
    return "raised";
}

std::string clockOf(std::string_view rfc3339) {
    // Checks the fixed shape of the date, a 'T', 't' or space, then hour and minute, and keeps the
    // five characters HH:MM at offset 11; any other text comes back cleaned and cut to 40 bytes.
    if (isDigits(rfc3339, 0, 4) && rfc3339[4] == '-' && isDigits(rfc3339, 5, 2) && rfc3339[7] == '-' &&
        isDigits(rfc3339, 8, 2) && (rfc3339[10] == 'T' || rfc3339[10] == 't' || rfc3339[10] == ' ') &&
        isDigits(rfc3339, 11, 2) && rfc3339[13] == ':' && isDigits(rfc3339, 14, 2))
        return std::string(rfc3339.substr(11, 5));
    return cleanText(rfc3339, 40);
}

std::string rowTitle(const RowRef& row) {
    std::string title = cleanText(row.station, 100);
    // Units 0 to 99 print as two digits, so 7 gives " unit 07"; otherwise the row field follows,
    // when it is not empty.
    if (row.unit >= 0 && row.unit <= 99) {
        char unit[16];
        std::snprintf(unit, sizeof unit, " unit %02d", row.unit);
        title += unit;
    } else if (!row.row.empty()) {
        title += " " + cleanText(row.row, 100);
    }
    if (!row.name.empty()) title += " " + cleanText(row.name);
    // Uses the row's text, or its kind when the text is empty; name and text keep cleanText's
    // default bound.
    title += ": " + (row.text.empty() ? cleanText(row.kind, 100) : cleanText(row.text));
    return title;
}

std::string rowState(MessageKind kind, const RowRef& row) {
    switch (kind) {
    case MessageKind::Raised:
    case MessageKind::Escalated:
    case MessageKind::Repeated:
        return row.since.empty() ? "not acknowledged" : "not acknowledged since " + clockOf(row.since);
    case MessageKind::Acknowledged: {
        std::string text = "acknowledged";
        if (!row.acknowledgedBy.empty()) text += " by " + cleanText(row.acknowledgedBy, 100);
        if (!row.acknowledgedAt.empty()) text += " at " + clockOf(row.acknowledgedAt);
        return text;
    }
    case MessageKind::Normal: return "returned to normal";
    case MessageKind::Resolved: return "resolved";
    case MessageKind::Held: break;
    }
    return {};
}

std::string subjectLine(const Message& message) {
    const std::string site = siteOf(message);
    std::string subject = site.empty() ? std::string() : "[" + site + "] ";
    // A held message names only the count that waits, after the site.
    if (message.kind == MessageKind::Held) return cutText(subject + heldText(message.heldBack), kSubjectBound);
    if (message.rows.size() == 1) {
        subject += rowTitle(message.rows.front()) + " - ";
        if (message.kind == MessageKind::Escalated) subject += groupState(message) + ", ";
        if (message.kind == MessageKind::Repeated) subject += "still ";
        subject += rowState(message.kind, message.rows.front());
        return cutText(subject, kSubjectBound);
    }
    subject += plural(message.rows.size(), "row", "rows") + " " + groupState(message) + ":";
    // Each title whole or not at all, so the line ends in a count rather than mid-word.
    std::size_t listed = 0;
    for (const RowRef& row : message.rows) {
        // rest reserves room for " and N more", with N counting this row too: with 5 rows of which
        // 2 fit, the line ends "and 3 more".
        const std::string part = (listed ? "; " : " ") + rowTitle(row);
        const std::string rest = " and " + std::to_string(message.rows.size() - listed) + " more";
        // The first title is always taken, even when it alone passes the bound, so the line names
        // at least one row; cutText then trims it.
        if (subject.size() + part.size() + rest.size() > kSubjectBound && listed > 0) break;
        subject += part;
        ++listed;
    }
    if (listed < message.rows.size()) subject += " and " + std::to_string(message.rows.size() - listed) + " more";
    return cutText(subject, kSubjectBound);
}

std::string bodyText(const Message& message) {
    const std::string site = siteOf(message);
    std::string body;
    if (message.kind == MessageKind::Held) {
        body += heldText(message.heldBack) + ".\n";
        body += "The limit of messages an hour to this recipient is reached; the site console lists the rows.\n";
    } else {
        std::string head = plural(message.rows.size(), "row", "rows") + " " + groupState(message);
        head[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
        body += head + (site.empty() ? "" : " on site " + site) + ":\n";
        std::size_t listed = 0;
        for (const RowRef& row : message.rows) {
            // After kRowsListed rows, the remaining rows are counted on one line instead of
            // listed.
            if (listed == kRowsListed) {
                body += "- and " + std::to_string(message.rows.size() - listed) + " more\n";
                break;
            }
            body += "\n- " + rowTitle(row) + "\n  " + rowState(message.kind, row);
            if (!row.since.empty()) body += "; raised " + cleanText(row.since, 40);
            body += "\n  row " + cleanText(row.row, 100) + ", " + cleanText(row.kind, 40) + "\n";
            ++listed;
        }
    }
    // Every body, held or not, ends with the rule and the level.
    body += "\n";
    if (!message.rule.empty()) body += "Rule " + cleanText(message.rule, 100) + ", ";
    body += "level " + std::to_string(message.level) + ".\n";
    return body;
}

}  // namespace corvanta::notify
