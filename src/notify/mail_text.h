#pragma once
// The pieces of an e-mail that must hold whatever the bus sent: an address
// checked before it reaches the SMTP dialogue, a header that stays one
// header, a body that stays a body.
#include <ctime>
#include <string>
#include <string_view>

namespace corvanta::notify {

// A plain mail address, local@domain, in printable ASCII, without the
// characters that would let it end the SMTP command or the header it goes
// into (spaces, <>, commas, quotes, CR, LF); the domain made of letters,
// digits, '-' and dots.
bool isMailAddress(std::string_view address);

// The subject as it goes after "Subject: ": itself when printable ASCII,
// otherwise RFC 2047 encoded words (UTF-8, base64) folded onto lines of
// their own. The text must be one line already (cleanText).
std::string encodeSubject(std::string_view subject);

// The body as quoted-printable with CRLF line ends: any line length, any
// byte, and 7-bit clean for servers without 8BITMIME.
std::string quotedPrintable(std::string_view text);

// "Mon, 14 Dec 2026 02:14:00 +0000"
std::string mailDate(std::time_t when);

}  // namespace corvanta::notify
