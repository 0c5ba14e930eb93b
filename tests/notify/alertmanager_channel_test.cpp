// Alertmanager's API v2 against Debian's prometheus-alertmanager, which
// routes every alert at once to a real HTTP receiver: the alert arrives with
// the row's labels and words, and ends when the row is resolved.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "notify_servers.h"

namespace corvanta::notify_test {
namespace {

using notify::MessageKind;

// Gives the JSON value's string, or an empty string when the value is missing or not a string, so
// an absent label compares unequal instead of failing.
std::string text(const QJsonValue& value) { return value.toString().toStdString(); }

// The last state the receiver was told of each alert, by its row label.
std::map<std::string, QJsonObject> alertsSeen(const HttpReceiver& hook) {
    // Records are read in order from 1, so a row named in several notifications keeps the alert
    // from the latest one: firing in record 1 and resolved in record 3 leaves resolved.
    std::map<std::string, QJsonObject> seen;
    for (int record = 1; record <= hook.count(); ++record) {
        const QJsonObject notification =
            QJsonDocument::fromJson(QByteArray::fromStdString(hook.part(record, "body"))).object();
        for (const QJsonValue& alert : notification["alerts"].toArray())
            seen[text(alert.toObject()["labels"].toObject()["row"])] = alert.toObject();
    }
    return seen;
}

// True only when every listed row has been seen and its latest status matches; a row never seen
// makes it false, and an empty list makes it true.
bool allInState(const HttpReceiver& hook, const std::vector<std::string>& rows, const std::string& status) {
    const auto seen = alertsSeen(hook);
    for (const std::string& name : rows) {
        const auto alert = seen.find(name);
        if (alert == seen.end() || text(alert->second["status"]) != status) return false;
    }
    return true;
}

TEST(AlertmanagerChannel, AnAlertPerRowWithItsLabelsEndedWhenResolved) {
    TempDir dir;
    HttpReceiver hook(dir, "hook");
    Alertmanager alertmanager(dir, hook.url("/alertmanager"));
    notify::AlertmanagerSettings settings;
    settings.name = "am";
    // The base URL gets a trailing slash here, and the send below must still succeed with it.
    settings.url = alertmanager.url() + "/";
    settings.timeout = 10s;
    settings.refresh = 60s;
    const auto channel = notify::makeAlertmanagerChannel(settings);
    EXPECT_EQ(channel->refreshEvery(), 60s);

    notify::RowRef fire = row("Fire zone 7");
    // Milliseconds and a +01:00 offset: startsAt must come back as 02:04:05Z, the same moment in
    // UTC with the fraction dropped.
    fire.since = "2020-01-02T03:04:05.250+01:00";
    // A negative unit makes the row helper call the row and its kind line-lost and give it no unit
    // label; the quotes and CR LF in its text are cleaned before they reach Alertmanager.
    notify::RowRef lost = row("Line \"lost\"\r\nsecond line", -1);
    lost.name = "Pump\thouse \xff";
    lost.since = "not a time";
    const std::vector<notify::RowRef> rows{fire, lost};

    // Alertmanager takes a moment to listen after it starts.
    notify::SendResult result;
    // Each attempt is a fresh Raised send; if the wait times out, the last detail and
    // Alertmanager's log are printed.
    ASSERT_TRUE(waitFor([&] {
        result = channel->send(message(MessageKind::Raised, rows, "alertmanager:am"));
        return result.outcome == notify::SendOutcome::Sent;
    }, 60s)) << result.detail << "\n" << readFile(dir / "alertmanager.log");
    ASSERT_TRUE(waitFor([&] { return allInState(hook, {"07", "line-lost"}, "firing"); }, 60s));

    auto seen = alertsSeen(hook);
    // operator[] inserts an empty object for a row never seen, so a missing alert shows up as
    // failed comparisons rather than a crash.
    const QJsonObject firing = seen["07"];
    const QJsonObject labels = firing["labels"].toObject();
    EXPECT_EQ(text(labels["alertname"]), "corvanta");
    EXPECT_EQ(text(labels["site"]), "plant");
    EXPECT_EQ(text(labels["station"]), "st1");
    EXPECT_EQ(text(labels["unit"]), "07");
    EXPECT_EQ(text(labels["row"]), "07");
    EXPECT_EQ(text(labels["kind"]), "alarm");
    EXPECT_EQ(text(firing["annotations"].toObject()["text"]), "Fire zone 7");
    EXPECT_EQ(text(firing["annotations"].toObject()["name"]), "Pump house");
    EXPECT_EQ(text(firing["startsAt"]), "2020-01-02T02:04:05Z");

    const QJsonObject other = seen["line-lost"];
    EXPECT_FALSE(other["labels"].toObject().contains("unit"));
    EXPECT_EQ(text(other["labels"].toObject()["kind"]), "line-lost");
    // CR and LF each became a space, so the line break reads as two spaces.
    EXPECT_EQ(text(other["annotations"].toObject()["text"]), "Line \"lost\"  second line");
    // The tab became a space and the invalid byte the UTF-8 replacement character.
    EXPECT_EQ(text(other["annotations"].toObject()["name"]), "Pump house \xef\xbf\xbd");

    result = channel->send(message(MessageKind::Resolved, rows, "alertmanager:am"));
    ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
    EXPECT_TRUE(waitFor([&] { return allInState(hook, {"07", "line-lost"}, "resolved"); }, 60s));
}

// The port comes from freePort with nothing listening on it, so the Raised send must ask to be
// retried, while the Held note for five held-back messages reports Sent even though nothing could
// have received it.
TEST(AlertmanagerChannel, NoAlertmanagerIsRetriedAndTheFloodNoteIsNotPosted) {
    notify::AlertmanagerSettings settings;
    settings.name = "am";
    settings.url = "http://127.0.0.1:" + std::to_string(freePort());
    const auto channel = notify::makeAlertmanagerChannel(settings);
    EXPECT_EQ(outcomeName(channel->send(message(MessageKind::Raised, {row("Fire")}, "alertmanager:am")).outcome), "Retry");
    notify::Message held = message(MessageKind::Held, {}, "alertmanager:am");
    held.heldBack = 5;
    EXPECT_EQ(outcomeName(channel->send(held).outcome), "Sent");
}

}  // namespace
}  // namespace corvanta::notify_test
