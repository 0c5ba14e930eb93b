// E-mail through Debian's aiosmtpd on 127.0.0.1: plain, STARTTLS with a
// login, SMTPS; what a mail reader (Python's parser) finds in the message;
// and every way a send can fail.
#include <gtest/gtest.h>

#include <algorithm>

#include "notify_servers.h"

namespace corvanta::notify_test {
namespace {

using notify::MessageKind;
using notify::SendOutcome;

// All tests share one temporary folder and one self-signed certificate made once for the suite,
// while each test starts its own SMTP receivers in that folder and sends one Raised row per call.
class EmailChannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder comes first because makeCertificate writes the key and certificate into it;
        // teardown frees them in reverse.
        dir = new TempDir;
        certificate = new Certificate(makeCertificate(*dir));
    }
    static void TearDownTestSuite() {
        delete certificate;
        delete dir;
    }

    // The scheme picks the transport: smtp for plain or STARTTLS, smtps for TLS from the first
    // byte, as the cases below use them.
    static notify::EmailSettings settings(int port, const std::string& scheme = "smtp") {
        notify::EmailSettings made;
        made.server = scheme + "://127.0.0.1:" + std::to_string(port);
        made.from = "corvanta@plant.example";
        made.timeout = 20s;
        return made;
    }
    // Adds the login the receivers are started with and trusts the suite's certificate; a
    // different password lets a case test a refused login.
    static notify::EmailSettings withLogin(notify::EmailSettings made, const std::string& password = "s3cret") {
        made.username = "ann";
        made.password = password;
        made.tls.caFile = certificate->cert;
        return made;
    }
    // Sends one Raised message for a single row with the given text to the given recipient,
    // through a channel made for this call alone.
    static notify::SendResult send(const notify::EmailSettings& with, const std::string& recipient = "mailto:ops@plant.example",
                                   const std::string& text = "Fire zone 7") {
        return notify::makeEmailChannel(with)->send(message(MessageKind::Raised, {row(text)}, recipient));
    }

    static inline TempDir* dir = nullptr;
    static inline Certificate* certificate = nullptr;
};

// The row helper's defaults make the subject: site plant in brackets, station st1, unit 7 written
// as 07, the name, the text, and 02:10 taken from the row's since time.
TEST_F(EmailChannelTest, APlainTextMessageNamesTheRowInItsSubject) {
    SmtpServer server(*dir, "plain");
    const notify::SendResult result = send(settings(server.port()));
    ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
    ASSERT_TRUE(server.waitForCount(1));
    // The receiver's rcpt part ends each recipient with a newline, so exactly one recipient gives
    // this string.
    EXPECT_EQ(server.part(1, "rcpt"), "ops@plant.example\n");
    EXPECT_EQ(server.part(1, "from"), "corvanta@plant.example");
    EXPECT_EQ(server.part(1, "subject"), "[plant] st1 unit 07 Pump house: Fire zone 7 - not acknowledged since 02:10");
    const std::string eml = server.part(1, "eml");
    EXPECT_NE(eml.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_NE(server.part(1, "text").find("- st1 unit 07 Pump house: Fire zone 7\n"), std::string::npos)
        << server.part(1, "text");
    // The message helper sets rule fire and leaves the level at its default, which this expects to
    // be 1.
    EXPECT_NE(server.part(1, "text").find("Rule fire, level 1."), std::string::npos);
}

TEST_F(EmailChannelTest, LoginOverStartTlsAndOverSmtps) {
    // Both receivers demand the same login; one offers STARTTLS on a plain connection, the other
    // speaks TLS from the start.
    SmtpServer starttls(*dir, "starttls", {"--starttls", certificate->cert, certificate->key, "--login", "ann", "s3cret"});
    SmtpServer smtps(*dir, "smtps", {"--smtps", certificate->cert, certificate->key, "--login", "ann", "s3cret"});
    const notify::SendResult viaStarttls = send(withLogin(settings(starttls.port())));
    EXPECT_EQ(outcomeName(viaStarttls.outcome), "Sent") << viaStarttls.detail;
    const notify::SendResult viaSmtps = send(withLogin(settings(smtps.port(), "smtps")));
    EXPECT_EQ(outcomeName(viaSmtps.outcome), "Sent") << viaSmtps.detail;
    EXPECT_TRUE(starttls.waitForCount(1));
    EXPECT_TRUE(smtps.waitForCount(1));
    // No login: STARTTLS is still taken when offered, and the certificate checked.
    SmtpServer offersTls(*dir, "offers-tls", {"--starttls", certificate->cert, certificate->key});
    notify::EmailSettings anonymous = settings(offersTls.port());
    // Without caFile the self-signed certificate cannot be verified, so the send ends in Retry
    // with certificate in its detail.
    const notify::SendResult unchecked = send(anonymous);
    EXPECT_EQ(outcomeName(unchecked.outcome), "Retry") << unchecked.detail;
    EXPECT_NE(unchecked.detail.find("certificate"), std::string::npos) << unchecked.detail;
    anonymous.tls.caFile = certificate->cert;
    const notify::SendResult checked = send(anonymous);
    EXPECT_EQ(outcomeName(checked.outcome), "Sent") << checked.detail;
    EXPECT_TRUE(offersTls.waitForCount(1));
}

TEST_F(EmailChannelTest, ServerFaultsAreRetriedAndBadAddressesFail) {
    SmtpServer plain(*dir, "faults-plain");
    SmtpServer login(*dir, "faults-login", {"--starttls", certificate->cert, certificate->key, "--login", "ann", "s3cret"});
    // Accepts connections but never answers, for the never-answers case.
    DeafServer deaf;
    struct Case {
        const char* name;
        notify::EmailSettings settings;
        std::string recipient;
        const char* outcome;
        const char* detail;
    };
    notify::EmailSettings silent = settings(deaf.port());
    // A short timeout keeps the never-answers case near 2 s instead of the 20 s that settings()
    // gives.
    silent.timeout = 2s;
    notify::EmailSettings badFrom = settings(plain.port());
    // A line break inside From would start a second SMTP command; the channel must refuse it with
    // Failed before sending.
    badFrom.from = "corvanta\r\nRCPT TO:<evil@example.com>";
    // An empty detail matches any result, since finding an empty string returns 0; those cases
    // check only the outcome.
    const Case cases[] = {
        {"server down", settings(freePort()), "mailto:ops@plant.example", "Retry", ""},
        {"never answers", silent, "mailto:ops@plant.example", "Retry", "timed out"},
        {"login refused", withLogin(settings(login.port()), "wrong"), "mailto:ops@plant.example", "Retry", ""},
        {"login without TLS offered", withLogin(settings(plain.port())), "mailto:ops@plant.example", "Retry", ""},
        {"certificate not trusted", [&] {
             // Starts from the login settings and drops the trusted certificate, so only the check
             // of the server's certificate differs from the login case.
             notify::EmailSettings s = withLogin(settings(login.port()));
             s.tls.caFile.clear();
             return s;
         }(), "mailto:ops@plant.example", "Retry", "certificate"},
        {"mailbox busy", settings(plain.port()), "mailto:busy@plant.example", "Retry", "(server said 452)"},
        {"no such mailbox", settings(plain.port()), "mailto:nobody@plant.example", "Retry", "(server said 550)"},
        {"no scheme we speak", [&] {
             // A scheme the channel does not speak must give Failed, not Retry.
             notify::EmailSettings s = settings(plain.port());
             s.server = "gopher://127.0.0.1:" + std::to_string(plain.port());
             return s;
         }(), "mailto:ops@plant.example", "Failed", ""},
        {"bad from", badFrom, "mailto:ops@plant.example", "Failed", "From"},
        {"not mailto", settings(plain.port()), "ops@plant.example", "Failed", "not an e-mail recipient"},
        {"no domain", settings(plain.port()), "mailto:ops", "Failed", "not an e-mail address"},
        {"empty", settings(plain.port()), "mailto:", "Failed", "not an e-mail address"},
        {"space", settings(plain.port()), "mailto:ops team@plant.example", "Failed", "not an e-mail address"},
        {"angle brackets", settings(plain.port()), "mailto:<ops@plant.example>", "Failed", "not an e-mail address"},
        {"two recipients", settings(plain.port()), "mailto:ops@plant.example,evil@example.com", "Failed", "not an e-mail address"},
        {"smtp command", settings(plain.port()), "mailto:ops@plant.example>\r\nRCPT TO:<evil@example.com", "Failed",
         "not an e-mail address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own channel and the default text Fire zone 7.
        const notify::SendResult result = send(c.settings, c.recipient);
        EXPECT_EQ(outcomeName(result.outcome), c.outcome) << result.detail;
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        // Whatever went wrong, the detail stays on one line.
        EXPECT_EQ(result.detail.find_first_of("\r\n"), std::string::npos) << result.detail;
    }
    // None of those reached a mailbox: the next message is the server's first.
    ASSERT_EQ(outcomeName(send(settings(plain.port())).outcome), "Sent");
    ASSERT_TRUE(plain.waitForCount(1));
    EXPECT_EQ(plain.part(1, "rcpt"), "ops@plant.example\n");
    // A count of exactly 1 shows that none of the earlier cases aimed at this receiver left a
    // record, the bad-from case included.
    EXPECT_EQ(plain.count(), 1);
}

TEST_F(EmailChannelTest, HostileTextsNeverMakeAHeaderOrBreakTheBody) {
    SmtpServer server(*dir, "hostile");
    // Only these header names, in this order, may reach the receiver, whatever the row holds.
    const std::string expectedHeaders =
        "Date\nFrom\nTo\nSubject\nMessage-ID\nAuto-Submitted\nMIME-Version\nContent-Type\nContent-Transfer-Encoding\n";
    // record follows the receiver's record numbers, one per hostile text; dots keeps the number of
    // the record that carries the 400-dot text.
    int record = 0, dots = 0;
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        notify::RowRef hostileRow = row(hostile.text);
        hostileRow.name = hostile.text;
        // A station holding CR LF and a header line must end up as text in the subject, with the
        // line break turned into two spaces, and never as a header of its own.
        hostileRow.station = "st1\r\nX-Injected: yes";
        const notify::SendResult result = notify::makeEmailChannel(settings(server.port()))
                                              ->send(message(MessageKind::Raised, {hostileRow}, "mailto:ops@plant.example"));
        ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
        ASSERT_TRUE(server.waitForCount(++record));
        if (hostile.text == std::string(400, '.')) dots = record;
        EXPECT_EQ(server.part(record, "headers"), expectedHeaders);
        EXPECT_EQ(server.part(record, "rcpt"), "ops@plant.example\n");
        const std::string subject = server.part(record, "subject");
        EXPECT_EQ(subject.find_first_of("\r\n"), std::string::npos) << subject;
        EXPECT_EQ(subject.rfind("[plant] st1  X-Injected: yes unit 07 ", 0), 0u) << subject;
        const std::string text = server.part(record, "text");
        EXPECT_NE(text.find(": " + hostile.expected), std::string::npos) << text;
        // Even the 20000-byte text is cut, which keeps the whole body under 4000 bytes.
        EXPECT_LT(text.size(), 4000u);
        // Body lines of at most 76 characters, all 7-bit: any server takes it.
        const std::string eml = server.part(record, "eml");
        // Lines are measured from just after the blank line that ends the headers, each up to its
        // CR LF.
        std::size_t longest = 0, from = eml.find("\r\n\r\n") + 4;
        for (std::size_t end; (end = eml.find("\r\n", from)) != std::string::npos; from = end + 2)
            longest = std::max(longest, end - from);
        EXPECT_LE(longest, 76u);
        // Every byte is below 0x80, so non-ASCII text has to arrive encoded.
        EXPECT_TRUE(std::all_of(eml.begin(), eml.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    }
    // The run of dots arrives undiminished: the lines that began with a dot were stuffed.
    ASSERT_GT(dots, 0);
    // Dot stuffing adds one dot to each body line that begins with a dot, so a line of dots
    // appears on the wire with an extra one, and the parsed text still holds all 400.
    EXPECT_NE(server.part(dots, "eml").find("\r\n...."), std::string::npos) << "no line began with a dot";
    EXPECT_NE(server.part(dots, "text").find(std::string(400, '.') + "\n"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::notify_test
