// Webhooks against a real HTTP receiver on 127.0.0.1: the documented JSON
// body, ntfy's publish form, the bearer token, every answer a receiver can
// give (and none at all), and texts that must not break the JSON.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "notify_servers.h"

namespace corvanta::notify_test {
namespace {

using notify::MessageKind;

// Parse errors are recorded as a non-fatal failure that shows the raw body, and the function still
// returns the document's object, which is empty when parsing failed, so later field checks fail
// one by one instead of stopping the test.
QJsonObject parsed(const std::string& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << body;
    return document.object();
}

// A missing, null or non-string field converts to an empty string, so comparing it against the
// expected text fails visibly rather than throwing.
std::string text(const QJsonValue& value) { return value.toString().toStdString(); }

// One temporary folder and one HTTP receiver serve every test in the suite, so records pile up
// across tests and each test must locate its own record by counting.
class WebhookChannelTest : public ::testing::Test {
protected:
    // The folder is made first because the receiver records into it; teardown deletes them in the
    // reverse order.
    static void SetUpTestSuite() {
        dir = new TempDir;
        receiver = new HttpReceiver(*dir, "receiver");
    }
    static void TearDownTestSuite() {
        delete receiver;
        delete dir;
    }
    // The 20 s time-out is shorter than the receiver wait and the test's 30 s limit only where a
    // case overrides it; each call builds fresh settings, so a test can change its copy freely.
    static notify::WebhookSettings settings(const std::string& path, const std::string& format = "json") {
        notify::WebhookSettings made;
        made.name = "ops";
        made.url = receiver->url(path);
        made.format = format;
        made.timeout = 20s;
        return made;
    }
    // Sends, and returns the receiver's record of it (0 when nothing arrived).
    static int sendAndRecord(const notify::WebhookSettings& with, const notify::Message& m, notify::SendResult& result) {
        // Because records are numbered from 1 in arrival order, the send's record is the count
        // before it plus one; if it has not arrived within 10 s the result is 0, which the callers
        // treat as a failure.
        const int before = receiver->count();
        result = notify::makeWebhookChannel(with)->send(m);
        return receiver->waitForCount(before + 1, 10s) ? before + 1 : 0;
    }

    // Inline statics let the pointers be defined in the class and shared by the static setup,
    // teardown and helpers.
    static inline TempDir* dir = nullptr;
    static inline HttpReceiver* receiver = nullptr;
};

TEST_F(WebhookChannelTest, TheJsonBodyCarriesTheMessageAndEveryRow) {
    notify::RowRef lost = row("Line lost", -1);
    notify::Message m = message(MessageKind::Escalated, {row("Fire zone 7"), lost}, "webhook:ops");
    m.level = 2;
    notify::WebhookSettings with = settings("/hook");
    with.token = "tk_0123456789";
    notify::SendResult result;
    const int record = sendAndRecord(with, m, result);
    ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
    EXPECT_EQ(result.detail, "HTTP 200: answer for 200");
    ASSERT_GT(record, 0);
    const std::string head = receiver->part(record, "head");
    // rfind with position 0 is a starts-with test: the request line must open the recorded head.
    EXPECT_EQ(head.rfind("POST /hook\n", 0), 0u) << head;
    EXPECT_NE(head.find("Content-Type: application/json\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Authorization: Bearer tk_0123456789\n"), std::string::npos) << head;

    const QJsonObject body = parsed(receiver->part(record, "body"));
    EXPECT_EQ(text(body["kind"]), "escalated");
    EXPECT_EQ(body["level"].toInt(), 2);
    EXPECT_EQ(text(body["rule"]), "fire");
    EXPECT_EQ(text(body["recipient"]), "webhook:ops");
    // Both rows appear in the title, joined by "; ", and a unit of -1 shows as "line-lost" instead
    // of a unit number.
    EXPECT_EQ(text(body["title"]), "[plant] 2 rows escalated to level 2: st1 unit 07 Pump house: Fire zone 7; st1 line-lost Pump house: Line lost");
    EXPECT_NE(text(body["text"]).find("\n- st1 unit 07 Pump house: Fire zone 7\n"), std::string::npos);
    EXPECT_EQ(body["rowCount"].toInt(), 2);
    const QJsonArray rows = body["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(text(first["site"]), "plant");
    EXPECT_EQ(text(first["station"]), "st1");
    EXPECT_EQ(text(first["row"]), "07");
    EXPECT_EQ(text(first["kind"]), "alarm");
    EXPECT_EQ(first["unit"].toInt(), 7);
    EXPECT_EQ(text(first["name"]), "Pump house");
    EXPECT_EQ(text(first["text"]), "Fire zone 7");
    EXPECT_EQ(text(first["since"]), "2026-12-14T02:10:00+01:00");
    EXPECT_EQ(text(first["state"]), "active");
    EXPECT_TRUE(first.contains("acknowledgedBy") && first.contains("acknowledgedAt"));
    // The unit of -1 must be sent as JSON null rather than as a number.
    EXPECT_TRUE(rows[1].toObject()["unit"].isNull());
    EXPECT_EQ(text(rows[1].toObject()["row"]), "line-lost");
}

TEST_F(WebhookChannelTest, NtfyGetsItsOwnPublishFormAtTheServersRoot) {
    notify::SendResult result;
    const int record = sendAndRecord(settings("/plant-alarms", "ntfy"),
                                     message(MessageKind::Raised, {row("Fire zone 7")}, "webhook:ntfy"), result);
    ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
    ASSERT_GT(record, 0);
    // In ntfy form the configured path is not requested; the post goes to the server's root and
    // the path becomes the topic.
    EXPECT_EQ(receiver->part(record, "head").rfind("POST /\n", 0), 0u);
    const QJsonObject body = parsed(receiver->part(record, "body"));
    EXPECT_EQ(text(body["topic"]), "plant-alarms");
    EXPECT_EQ(text(body["title"]), "[plant] st1 unit 07 Pump house: Fire zone 7 - not acknowledged since 02:10");
    EXPECT_NE(text(body["message"]).find("Fire zone 7"), std::string::npos);
    EXPECT_EQ(body["priority"].toInt(), 4);
    EXPECT_EQ(body["tags"].toArray().at(0).toString(), "rotating_light");
}

// The receiver answers with the status named in the path, and the detail is compared by prefix, so
// extra text after it is allowed. For example, 204 carries no body, so its detail is just "HTTP
// 204", while 408 and 429 count as Retry although they are 4xx.
TEST_F(WebhookChannelTest, TheAnswerDecidesBetweenSentRetryAndFailed) {
    struct Case {
        std::string path;
        const char* outcome;
        const char* detail;
    };
    const Case cases[] = {
        {"/status/200", "Sent", "HTTP 200: answer for 200"},
        {"/status/201", "Sent", "HTTP 201: answer for 201"},
        {"/status/204", "Sent", "HTTP 204"},
        {"/redirect", "Failed", "HTTP 302: redirected to http://127.0.0.1:9/elsewhere"},
        {"/status/301", "Failed", "HTTP 301"},
        {"/status/400", "Failed", "HTTP 400: answer for 400"},
        {"/status/401", "Failed", "HTTP 401: answer for 401"},
        {"/status/404", "Failed", "HTTP 404: answer for 404"},
        {"/status/408", "Retry", "HTTP 408: answer for 408"},
        {"/status/429", "Retry", "HTTP 429: answer for 429"},
        {"/status/500", "Retry", "HTTP 500: answer for 500"},
        {"/status/503", "Retry", "HTTP 503: answer for 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        notify::SendResult result;
        // Failed and Retry answers must still reach the receiver and be recorded, which shows the
        // outcome came from its answer and not from a refused connection.
        ASSERT_GT(sendAndRecord(settings(c.path), message(MessageKind::Raised, {row("Fire")}, "webhook:ops"), result), 0);
        EXPECT_EQ(outcomeName(result.outcome), c.outcome) << result.detail;
        EXPECT_EQ(result.detail.rfind(c.detail, 0), 0u) << result.detail;
    }
}

TEST_F(WebhookChannelTest, NoAnswerNoServerAndBadSettings) {
    struct Case {
        const char* name;
        notify::WebhookSettings settings;
        const char* outcome;
        const char* detail;
    };
    // The deaf server's socket listens, so a connect can succeed, but nothing ever answers; with a
    // 1 s time-out the send must end as a timed-out Retry.
    DeafServer deaf;
    notify::WebhookSettings silent = settings("/silent");
    silent.timeout = 1s;
    notify::WebhookSettings deafSettings = settings("/hook");
    deafSettings.url = "http://127.0.0.1:" + std::to_string(deaf.port()) + "/hook";
    deafSettings.timeout = 1s;
    notify::WebhookSettings down = settings("/hook");
    // A port from freePort has no listener here, so the connection is refused; the empty expected
    // detail accepts any text, because find of an empty string returns 0.
    down.url = "http://127.0.0.1:" + std::to_string(freePort()) + "/hook";
    notify::WebhookSettings ftp = settings("/hook");
    ftp.url = "ftp://127.0.0.1/hook";
    notify::WebhookSettings xml = settings("/hook", "xml");
    notify::WebhookSettings brokenToken = settings("/hook");
    // A line break in the token would start a new header line, so the channel must refuse it
    // before sending.
    brokenToken.token = "tk_1\r\nX-Injected: yes";
    notify::WebhookSettings noTopic = settings("/", "ntfy");
    // The URL has no path at all, so ntfy has no topic to take from it.
    noTopic.url = "http://127.0.0.1:" + std::to_string(receiver->port());
    const Case cases[] = {
        {"answers never", silent, "Retry", "timed out"},
        {"accepts never", deafSettings, "Retry", "timed out"},
        {"nobody listens", down, "Retry", ""},
        {"not http", ftp, "Failed", ""},
        {"unknown format", xml, "Failed", "Format"},
        {"token with a line break", brokenToken, "Failed", "token"},
        {"ntfy without a topic", noTopic, "Failed", "topic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const notify::SendResult result =
            notify::makeWebhookChannel(c.settings)->send(message(MessageKind::Raised, {row("Fire")}, "webhook:ops"));
        EXPECT_EQ(outcomeName(result.outcome), c.outcome) << result.detail;
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        // The time-out holds: the send ends, well before the test's own limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    }
}

// The same hostile text goes into the row's text, its name and the acknowledging person, and each
// variant is sent in both formats.
TEST_F(WebhookChannelTest, HostileTextsKeepTheJsonValid) {
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        notify::RowRef hostileRow = row(hostile.text);
        hostileRow.name = hostile.text;
        hostileRow.acknowledgedBy = hostile.text;
        for (const char* format : {"json", "ntfy"}) {
            notify::SendResult result;
            const int record = sendAndRecord(settings("/plant-alarms", format),
                                             message(MessageKind::Acknowledged, {hostileRow}, "webhook:ops"), result);
            ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
            ASSERT_GT(record, 0);
            const std::string raw = receiver->part(record, "body");
            // The raw body size is bounded, so however long a hostile text is, the sent body stays
            // under 8000 bytes.
            EXPECT_LT(raw.size(), 8000u);
            const QJsonObject body = parsed(raw);
            if (std::string(format) == "json") {
                const QJsonObject first = body["rows"].toArray().at(0).toObject();
                // find equal to 0 requires the field to begin with what a person must read;
                // anything after it is not checked.
                EXPECT_EQ(text(first["text"]).find(hostile.expected), 0u) << text(first["text"]);
                EXPECT_EQ(text(first["name"]).find(hostile.expected), 0u);
                // Only the first 50 characters of the expected text are looked for after
                // "acknowledged by" in the message text.
                EXPECT_NE(text(body["text"]).find("acknowledged by " + hostile.expected.substr(0, 50)), std::string::npos);
            } else {
                EXPECT_NE(text(body["message"]).find(": " + hostile.expected), std::string::npos) << text(body["message"]);
            }
            // Whatever the row holds, the title must stay a single line with no CR or LF.
            EXPECT_EQ(text(body["title"]).find_first_of("\r\n"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace corvanta::notify_test
