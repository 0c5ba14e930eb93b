/*
 * Shapes the parts of a mail from bus text, each function standing alone. It checks an address
 * before it reaches SMTP, keeps the subject to one header with RFC 2047 encoded words built on the
 * local base64 encoder, writes the body as quoted-printable with CRLF line ends, and formats an
 * RFC 5322 date in UTC.
 */
#include "notify/mail_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace corvanta::notify {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Standard base64 with '=' padding: each 3 bytes give 4 characters, so "Ma" (group 0x4D6100) gives
// "TWE=".
std::string base64(std::string_view bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += table[(group >> 18) & 63];
        out += table[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[group & 63] : '=';
    }
    return out;
}

bool isAtext(char c) {
    // RFC 5322's atext, without the few that some servers trip over ('/', '|', '`', '{', '}').
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-=?^_~.").find(c) != std::string_view::npos;
}

}  // namespace

bool isMailAddress(std::string_view address) {
    const std::size_t at = address.rfind('@');
    // The last '@' splits the address, and at is the local part's length, so that part must be 1
    // to 64 bytes and the whole at most 254.
    if (at == std::string_view::npos || at == 0 || at > 64 || address.size() > 254) return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    for (char c : local)
        if (!isAtext(c)) return false;
    // Dots may separate the local part's atoms but may not start it, end it or come twice in a
    // row, as in a dot-atom.
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos)
        return false;
    for (char c : domain)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

std::string encodeSubject(std::string_view subject) {
    bool plain = true;
    for (char c : subject) plain = plain && c >= 0x20 && c < 0x7F;
    // "=?" in plain text would read as the start of an encoded word.
    if (plain && subject.find("=?") == std::string_view::npos) return std::string(subject);
    // 45 bytes make 60 of base64: with "=?UTF-8?B?" and "?=" a word stays
    // within the 75 characters allowed, and no character is split across two.
    std::string out;
    std::size_t from = 0;
    while (from < subject.size()) {
        // The cut steps back while the byte at end is a UTF-8 continuation byte (10xxxxxx), so
        // each word holds whole characters; end > from + 1 keeps every word at least one byte
        // long, so the loop always advances.
        std::size_t end = std::min(subject.size(), from + 45);
        while (end < subject.size() && end > from + 1 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) --end;
        // CRLF followed by a space folds the same Subject header onto its next line.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(subject.substr(from, end - from)) + "?=";
        from = end;
    }
    return out;
}

std::string quotedPrintable(std::string_view text) {
    std::string out;
    std::size_t column = 0;
    // Places one token, either a literal byte or a three-character escape, with a soft line break
    // first when the token would pass column 75, so an escape is never split across lines.
    const auto put = [&](std::string_view token) {
        if (column + token.size() > 75) {  // 76 with the soft break's '='
            out += "=\r\n";
            column = 0;
        }
        out += token;
        column += token.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only LF counts as a line end; a lone CR is not literal and goes out as =0D.
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // A space or tab just before a line end is escaped, since trailing whitespace may be
        // stripped in transit: "a " followed by LF gives a=20 and then CRLF. '=' itself always
        // becomes =3D.
        const bool lineEnds = i + 1 == text.size() || text[i + 1] == '\n';
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnds);
        if (literal) {
            const char one[1] = {static_cast<char>(c)};
            put(std::string_view(one, 1));
        } else {
            const char escaped[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            put(std::string_view(escaped, 3));
        }
    }
    return out;
}

std::string mailDate(std::time_t when) {
    std::tm utc{};
    // gmtime_r gives UTC fields, which the fixed +0000 zone below relies on.
    gmtime_r(&when, &utc);
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace corvanta::notify
