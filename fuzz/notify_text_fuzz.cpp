// Whatever a station publishes, the notifier's texts keep their shape: a
// subject stays one line of valid UTF-8 within its bound, the encoded
// subject and the quoted-printable body stay 7-bit with short lines, the
// JSON bodies hold no raw control character, and an address that passes
// the check cannot end an SMTP command or a header.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "notify/mail_text.h"
#include "notify/message_text.h"
#include "notify/utf8.h"
#include "notify/webhook_body.h"

using namespace corvanta::notify;

namespace {

// Aborts on any broken property, so the fuzzer reports it as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

// A replacement result spanning one byte is taken as an invalid byte. A U+FFFD that is really in
// the text spans three bytes and passes.
bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        if (utf8::next(text, at, length) == utf8::kReplacement && length == 1) return false;
        at += length;
    }
    return true;
}

// Splits on CRLF. Every line, including a last one with no CRLF, must be at most longest bytes and
// hold no lone CR or LF. For example, "ab\r\ncd" gives "ab" and "cd".
void checkLines(std::string_view text, std::size_t longest) {
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string_view::npos; from = end + 2) {
        check(end - from <= longest);
        check(text.substr(from, end - from).find_first_of("\r\n") == std::string_view::npos);
    }
    check(text.size() - from <= longest);
    check(text.substr(from).find_first_of("\r\n") == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    // Splits the input on byte 0x01. For example, "a\x01b" gives "a" and "b".
    for (std::size_t from = 0;;) {
        const std::size_t end = input.find('\x01', from);
        fields.emplace_back(input.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    // Pads with empty fields, or drops extra ones, to exactly eight.
    fields.resize(8);
    RowRef row;
    row.site = fields[0];
    row.station = fields[1];
    row.row = fields[2];
    row.name = fields[3];
    row.text = fields[4];
    row.since = fields[5];
    row.acknowledgedBy = fields[6];
    row.acknowledgedAt = fields[7];
    // A size divisible by 3 gives no unit (-1). Otherwise the unit is size % 64, so size 7 gives
    // unit 7 and size 9 gives -1.
    row.unit = size % 3 == 0 ? -1 : static_cast<int>(size % 64);

    for (MessageKind kind : {MessageKind::Raised, MessageKind::Escalated, MessageKind::Acknowledged, MessageKind::Held}) {
        Message message;
        message.kind = kind;
        message.recipient = fields[4];
        message.rule = fields[3];
        message.heldBack = static_cast<int>(size);
        // Between one and three copies of the row, chosen by the input size.
        message.rows.assign(1 + size % 3, row);

        const std::string subject = subjectLine(message);
        check(subject.size() <= kSubjectBound);
        // The length of 3 makes the NUL byte part of the set.
        check(subject.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        check(validUtf8(subject));

        const std::string encoded = encodeSubject(subject);
        for (char c : encoded) check(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F));
        std::string unfolded = encoded;
        // Undoing each fold must leave no CR or LF, so every line break in the encoded subject is
        // a fold followed by a space.
        for (std::size_t at; (at = unfolded.find("\r\n ")) != std::string::npos;) unfolded.replace(at, 3, " ");
        check(unfolded.find_first_of("\r\n") == std::string::npos);

        const std::string body = bodyText(message);
        check(validUtf8(body));
        check(body.find('\r') == std::string::npos);
        const std::string printable = quotedPrintable(body);
        for (char c : printable) check(static_cast<unsigned char>(c) < 0x80);
        checkLines(printable, 76);

        for (const std::string& json : {webhookBody(message), ntfyBody(fields[2], message)}) {
            check(validUtf8(json));
            // Bytes of 0x80 and above pass, being unsigned; only raw control bytes fail.
            for (char c : json) check(static_cast<unsigned char>(c) >= 0x20);
        }
    }
    // An accepted address must hold none of space, angle brackets, comma, quote, CR, LF or NUL.
    // The length of 8 includes the NUL.
    if (isMailAddress(fields[4]))
        check(fields[4].find_first_of(std::string_view(" <>,\"\r\n\0", 8)) == std::string::npos);
    return 0;
}
