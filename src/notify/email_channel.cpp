// E-mail over SMTP through libcurl: one message per recipient, STARTTLS
// when the server offers it (and required once a login is set, so the
// password never crosses in clear), or SMTPS from the first byte.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include "notify/channel.h"
#include "notify/curl_transfer.h"
#include "notify/mail_text.h"
#include "notify/message_text.h"

namespace corvanta::notify {

namespace {

constexpr std::string_view kMailto = "mailto:";

// The composed message, and how many of its bytes libcurl has taken so far.
struct Upload {
    std::string text;
    std::size_t sent = 0;
};

// libcurl's read callback hands out the next chunk, at most the buffer's size. Returning 0 once
// everything is sent ends the upload. For example, 10000 bytes with a 4096-byte buffer go as 4096,
// 4096, 1808, then 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t length = std::min(size * count, upload->text.size() - upload->sent);
    std::memcpy(buffer, upload->text.data() + upload->sent, length);
    upload->sent += length;
    return length;
}

// Built from the time in seconds, the process id and a process-wide counter; the counter is atomic
// so sends on several threads still get distinct ids. The domain is what follows the last '@' of
// from, which send has already checked is an address.
std::string messageId(const std::string& from) {
    static std::atomic<unsigned> counter{0};
    const std::string domain = from.substr(from.rfind('@') + 1);
    return "<" + std::to_string(std::time(nullptr)) + "." + std::to_string(::getpid()) + "." +
           std::to_string(++counter) + ".corvanta-notify@" + domain + ">";
}

class EmailChannel : public Channel {
public:
    explicit EmailChannel(EmailSettings settings) : settings_(std::move(settings)) { initCurl(); }

    SendResult send(const Message& message) override {
        // A recipient of another channel can never succeed here, so it is Failed at once instead
        // of being retried.
        if (message.recipient.compare(0, kMailto.size(), kMailto) != 0)
            return {SendOutcome::Failed, "not an e-mail recipient: " + cleanText(message.recipient, 200)};
        const std::string to = message.recipient.substr(kMailto.size());
        if (!isMailAddress(to)) return {SendOutcome::Failed, "not an e-mail address: " + cleanText(to, 200)};
        if (!isMailAddress(settings_.from))
            return {SendOutcome::Failed, "[Email] From is not an e-mail address: " + cleanText(settings_.from, 200)};

        auto handle = newHandle(settings_.server, "smtp,smtps", settings_.tls, settings_.timeout);
        CURL* curl = handle->curl.get();
        if (!curl) return {SendOutcome::Retry, "libcurl could not make a handle"};
        const std::string from = "<" + settings_.from + ">";
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        // The recipient list must stay alive until curl_easy_perform returns; it is freed right
        // after.
        curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        if (!settings_.username.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.username.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
        }
        // smtps:// speaks TLS from the start; for smtp:// this asks for STARTTLS.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, settings_.username.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL);
        Upload upload{compose(message, to)};
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        // The message's full size is given up front, before the read callback supplies any of it.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.text.size()));

        const CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(recipients);
        long reply = 0;
        // The reply is read even when the transfer failed, so the server's last SMTP code can be
        // added to the detail, for example "(server said 550)".
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        if (code != CURLE_OK) {
            SendResult fault = transferFault(code, *handle);
            if (reply > 0) fault.detail += " (server said " + std::to_string(reply) + ")";
            return fault;
        }
        // Sent only means the server accepted it for delivery.
        return {SendOutcome::Sent, "accepted for " + to + " (" + std::to_string(reply) + ")"};
    }

private:
    // The whole message as it goes after DATA; libcurl doubles a leading dot.
    std::string compose(const Message& message, const std::string& to) const {
        std::string text;
        // Each header line ends in CRLF, as SMTP requires.
        text += "Date: " + mailDate(std::time(nullptr)) + "\r\n";
        text += "From: " + settings_.from + "\r\n";
        text += "To: " + to + "\r\n";
        // The subject goes through encodeSubject, so text that may not be plain ASCII is not put
        // raw into a header.
        text += "Subject: " + encodeSubject(subjectLine(message)) + "\r\n";
        text += "Message-ID: " + messageId(settings_.from) + "\r\n";
        // Tells mail systems not to answer it with an absence note.
        text += "Auto-Submitted: auto-generated\r\n";
        text += "MIME-Version: 1.0\r\n";
        text += "Content-Type: text/plain; charset=UTF-8\r\n";
        text += "Content-Transfer-Encoding: quoted-printable\r\n";
        // The empty line separates the headers from the body.
        text += "\r\n";
        // The body is quoted-printable, matching the declared transfer encoding, so long lines and
        // 8-bit text pass through SMTP.
        text += quotedPrintable(bodyText(message));
        return text;
    }

    EmailSettings settings_;
};

}  // namespace

std::unique_ptr<Channel> makeEmailChannel(const EmailSettings& settings) {
    return std::make_unique<EmailChannel>(settings);
}

}  // namespace corvanta::notify
