// The words every channel shares, and the cleaning that stands between the
// bus and every format: checked against Qt's own UTF-8 and JSON readers.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <random>

#include "notify/json_text.h"
#include "notify/message_text.h"
#include "notify_servers.h"

namespace corvanta::notify_test {
namespace {

using notify::MessageKind;

// A round trip through QString changes the bytes exactly when some sequence was invalid; an empty
// text counts as valid.
bool validUtf8(const std::string& text) {
    // Qt turns every invalid sequence into U+FFFD: a valid text comes back unchanged.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8() ==
           QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Every kind is built for the same acknowledged row, and each must put its own words into both the
// subject and the body.
TEST(MessageText, EachKindSaysWhatBecameOfTheRow) {
    notify::RowRef acknowledged = row("Fire zone 7");
    acknowledged.acknowledgedBy = "ann";
    // Only the clock time 02:14 of this local time must appear, inside the Acknowledged words.
    acknowledged.acknowledgedAt = "2026-12-14T02:14:37+01:00";
    struct Case {
        MessageKind kind;
        int level;
        const char* words;
    };
    const Case cases[] = {
        {MessageKind::Raised, 1, "not acknowledged since 02:10"},
        {MessageKind::Escalated, 2, "escalated to level 2"},
        {MessageKind::Repeated, 1, "not acknowledged since 02:10"},
        {MessageKind::Acknowledged, 1, "acknowledged by ann at 02:14"},
        {MessageKind::Normal, 1, "returned to normal"},
        {MessageKind::Resolved, 1, "resolved"},
    };
    for (const Case& c : cases) {
        notify::Message m = message(c.kind, {acknowledged}, "mailto:ops@plant.example");
        // Only the Escalated case depends on the level, naming level 2.
        m.level = c.level;
        const std::string subject = notify::subjectLine(m);
        SCOPED_TRACE(subject);
        EXPECT_NE(subject.find(c.words), std::string::npos);
        EXPECT_NE(notify::bodyText(m).find(c.words), std::string::npos);
        // Site, station, unit, name and text, whatever the kind.
        EXPECT_EQ(subject.rfind("[plant] st1 unit 07 Pump house: Fire zone 7", 0), 0u);
    }
}

TEST(MessageText, HeldCountsTheMessagesWaiting) {
    // Both singular and plural: 12 gives messages wait, 1 gives message waits; the Held message
    // carries no rows.
    for (const auto& [count, words] : {std::pair{12, "12 more messages wait"}, std::pair{1, "1 more message waits"}}) {
        notify::Message m = message(MessageKind::Held, {}, "mailto:ops@plant.example");
        m.heldBack = count;
        EXPECT_NE(notify::subjectLine(m).find(words), std::string::npos) << notify::subjectLine(m);
        EXPECT_NE(notify::bodyText(m).find(words), std::string::npos) << notify::bodyText(m);
    }
}

TEST(MessageText, AGroupListsItsFirstRowsAndCountsTheRestWithinTheSubjectBound) {
    std::vector<notify::RowRef> rows;
    // Units 0 to 49 give rows 00 to 49, all with the same station and name.
    for (int unit = 0; unit < 50; ++unit) rows.push_back(row("Fire zone " + std::to_string(unit), unit));
    const notify::Message m = message(MessageKind::Raised, rows, "mailto:ops@plant.example");
    const std::string subject = notify::subjectLine(m);
    // kSubjectBound caps the subject even with 50 rows, so only the first rows fit and the rest
    // are counted after them with more.
    EXPECT_LE(subject.size(), notify::kSubjectBound);
    EXPECT_EQ(subject.rfind("[plant] 50 rows not acknowledged: st1 unit 00 Pump house: Fire zone 0; ", 0), 0u) << subject;
    EXPECT_NE(subject.find(" more"), std::string::npos) << subject;
    const std::string body = notify::bodyText(m);
    // The body is not capped like the subject: the first, middle and last rows each end a line of
    // their own.
    for (int unit : {0, 25, 49}) EXPECT_NE(body.find("Fire zone " + std::to_string(unit) + "\n"), std::string::npos);
}

TEST(MessageText, ARowNotOfOneUnitIsNamedByItsRow) {
    notify::RowRef lost = row("Line lost", -1);
    // With no name, the row label line-lost takes the place of unit and name in the subject.
    lost.name.clear();
    const std::string subject = notify::subjectLine(message(MessageKind::Raised, {lost}, "webhook:x"));
    EXPECT_EQ(subject.rfind("[plant] st1 line-lost: Line lost - ", 0), 0u) << subject;
}

TEST(MessageText, HostileTextsBecomeOneLineOfValidUtf8WithinTheBound) {
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        const std::string clean = notify::cleanText(hostile.text);
        EXPECT_TRUE(validUtf8(clean));
        EXPECT_LE(clean.size(), notify::kFieldBound);
        // The length 4 keeps the NUL in the set; a plain literal would stop just before it.
        EXPECT_EQ(clean.find_first_of(std::string("\r\n\t\0", 4)), std::string::npos);
        EXPECT_NE(clean.find(hostile.expected), std::string::npos) << clean;
        // The subject built from the same text keeps the same rules within its own bound.
        const std::string subject = notify::subjectLine(message(MessageKind::Raised, {row(hostile.text)}, "x"));
        EXPECT_TRUE(validUtf8(subject));
        EXPECT_LE(subject.size(), notify::kSubjectBound);
        EXPECT_EQ(subject.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(MessageText, ACutNeverSplitsACharacter) {
    // "€" is three bytes: every bound must land before or after one, never inside.
    const std::string euros = [] {
        std::string text;
        for (int i = 0; i < 300; ++i) text += "\xe2\x82\xac";
        return text;
    }();
    for (std::size_t bound = 3; bound < 40; ++bound) {
        // For bound 4 the cut must stop at 3 bytes, one whole euro; for bound 6 it may keep 6
        // bytes, two euros.
        const std::string cut = notify::cleanText(euros, bound);
        EXPECT_LE(cut.size(), bound);
        EXPECT_TRUE(validUtf8(cut)) << bound;
    }
}

TEST(JsonText, AnyBytesMakeAValidStringThatReadsBackAsTheCleanText) {
    // Hostile texts, all 256 byte values in one string, the two Unicode line and paragraph
    // separators, and 200 random strings of 0 to 63 bytes; the fixed seed 37 makes the noise the
    // same on every run.
    std::vector<std::string> inputs;
    for (const HostileText& hostile : hostileTexts()) inputs.push_back(hostile.text);
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    inputs.push_back(everyByte);
    inputs.push_back("line\u2028separator\u2029");
    std::mt19937 random(37);
    for (int i = 0; i < 200; ++i) {
        std::string noise(random() % 64, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        inputs.push_back(noise);
    }
    for (const std::string& input : inputs) {
        // Qt's reader wants an array or an object at the top, so the string is wrapped in a
        // one-element array.
        const QByteArray json = QByteArray::fromStdString("[" + notify::jsonString(input) + "]");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        // ASSERT stops at the first input that does not parse and prints its JSON.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << json.toStdString();
        // Qt reads invalid UTF-8 as U+FFFD just as the channels write it.
        EXPECT_EQ(document.array().at(0).toString(), QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
    }
}

}  // namespace
}  // namespace corvanta::notify_test
