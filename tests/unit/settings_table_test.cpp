// The settings file read strictly: what an administrator writes by hand, the
// slips they make, and what QSettings writes for the tests and older files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/normalised_value.h"
#include "config/settings_table.h"

namespace corvanta {
namespace {

// Every problem text starts with this path and a line number, as in "station.conf:2:".
constexpr const char* kFile = "/etc/corvanta/station.conf";

// Returns the one problem's text. When a case yields zero problems or several, it returns the
// count instead, so the substring check on that case fails.
std::string onlyProblem(const std::string& text) {
    const SettingsReading reading = readSettingsText(text, kFile);
    if (reading.problems.size() != 1) return "problems: " + std::to_string(reading.problems.size());
    return reading.problems.front().text;
}

// The file mixes a byte-order mark, CRLF and LF endings, ";" and "#" comments, a trailing comment
// after a value, spaces around "=", a quoted value holding ";" and a non-ASCII name. All of these
// must read without a problem.
TEST(SettingsTable, TheShippedFileShapeIsReadWithItsCommentsAndDefaults) {
    const SettingsReading reading = readSettingsText(
        "\xEF\xBB\xBF; The settings of the service.\r\n"
        "[Station]\r\n"
        "Port=3        ; 1..16, default 1\r\n"
        "Range = 64\r\n"
        "Timing=98/me\r\n"
        "\n"
        "[Ports]\n"
        "# a comment of the other kind\n"
        "Com3=/dev/ttyUSB0\n"
        "Com1=\n"
        "[Units]\n"
        "07=\"Fire panel, east ; stairs\"\n"
        "12=Pumpe Nord \xC3\xBC\n"
        "[Site]\n"
        "Broker=mqtt://broker.plant:1883\n"
        "AcceptCommands=yes\n",
        kFile);
    EXPECT_TRUE(reading.problems.empty()) << reading.problems.front().text;
    EXPECT_EQ(reading.value("Station/Port"), "3");
    EXPECT_EQ(reading.value("Station/Range"), "64");
    EXPECT_EQ(reading.value("Station/Timing"), "98/me");
    EXPECT_EQ(reading.value("Ports/Com3"), "/dev/ttyUSB0");
    // A key written with nothing after "=" reads as absent, so the caller falls back to its
    // default.
    EXPECT_EQ(reading.value("Ports/Com1"), std::nullopt);  // empty: the default
    EXPECT_EQ(reading.value("Units/07"), "Fire panel, east ; stairs");
    EXPECT_EQ(reading.value("Units/12"), "Pumpe Nord \xC3\xBC");
    EXPECT_EQ(reading.value("Site/AcceptCommands"), "yes");
    // Lines are counted from 1, including the comment and the empty line. Broker is the fifteenth.
    EXPECT_EQ(reading.values.at("Site/Broker").line, 15);
}

// Each text must give exactly one problem, and that problem must contain the expected fragment.
// Near misses of case or spelling get a "did you mean". Out-of-range indexes and range refusals
// name what the key takes.
TEST(SettingsTable, EachFaultIsNamedWithItsLineAndWhatTheKeyTakes) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"[station]\nPort=1\n", "/etc/corvanta/station.conf:1: [station] is not a section; did you mean [Station]?"},
        {"[Statoin]\n", "did you mean [Station]?"},
        {"[Alarms]\n", "[Alarms] is not a section (the sections are [Station] [Ports]"},
        {"[Station]\nprot=2\n", "/etc/corvanta/station.conf:2: prot is not a key of [Station]; did you mean Port?"},
        {"[Ports]\ncom1=/dev/ttyS0\n", "did you mean Com1?"},
        {"[Ports]\nCom17=/dev/ttyS0\n", "Com17 is not a key of [Ports] (its keys are Com1 to Com16)"},
        {"[Ports]\nCom01=/dev/ttyS0\n", "Com01 is not a key of [Ports]"},
        {"[Units]\n64=Pump\n", "64 is not a key of [Units] (its keys are 00 to 63)"},
        {"[Ports]\ncom2=/dev/ttyS1\n", "com2 is not a key of [Ports]; did you mean Com2?"},
        {"[Units]\n7=Pump\n", "7 is not a key of [Units]"},
        {"[Supervision]\nSilentAfterSeconds=abc\n",
         "/etc/corvanta/station.conf:2: [Supervision] SilentAfterSeconds=abc: it takes a whole number from 1 to "
         "86400"},
        {"[Supervision]\nSilentAfterSeconds=-5\n", "SilentAfterSeconds=-5: it takes a whole number from 1 to 86400"},
        {"[Supervision]\nSilentAfterSeconds=99999999999999\n", "it takes a whole number from 1 to 86400"},
        {"[Station]\nPort=0\n", "[Station] Port=0: it takes a whole number from 1 to 16"},
        {"[Station]\nRange=40\n", "[Station] Range=40: it takes 32 or 64"},
        {"[Station]\nTiming=Vista\n", "[Station] Timing=Vista: it takes Xp or 98/Me"},
        {"[Logs]\nFolder=Logfiles\n", "[Logs] Folder=Logfiles: it takes an absolute path"},
        {"[Site]\nAcceptCommands=maybe\n", "AcceptCommands=maybe: it takes true or false"},
        {"[Site]\nBroker=http://x\n", "[Site] Broker=http://x: the broker is mqtt://"},
        {"[Site]\nSite=a/b\n", "[Site] Site=a/b: it takes a name of 1 to 64 characters"},
        {"[Site]\nStation=notify\n", "[Site] Station=notify: \"notify\" is the notifier's name on the site bus"},
        {"[Units]\n03=\"bell\\x07\"\n", "[Units] 03=bell?: it takes UTF-8 text"},
        {"[Units]\n03=\xC3\x28\n", "it takes UTF-8 text"},
        {"[Units]\n03=\"open\n", "[Units] 03=\"open: a quote that is not closed"},
        {"[Station]\nPort=1\nPort=2\n", "station.conf:3: [Station] Port= is set a second time (first on line 2)"},
        {"Port=1\n", "Port is outside any section"},
        {"[Station]\nPort\n", "\"Port\" is not a line Key=value"},
        {"[Station\n", "[Station is not a section line"},
    };
    // A case that gives no problem or several fails through onlyProblem's count text.
    for (const auto& c : cases) {
        const std::string said = onlyProblem(c.text);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.text << "\n said: " << said;
    }
}

// A silence shorter than one poll cycle of the range with its margin can only
// list answering units: refused, naming the least it takes. One shorter than
// three cycles is taken with a warning. The range may come before or after it.
TEST(SettingsTable, ASilenceThePollingCannotKeepIsRefusedAndAShortOneWarnedOf) {
    // Range 32 has a cycle of 1.6 s, so 1 is refused and values below 5 are warned of. Range 64
    // has a cycle of 3.1 s, so 3 is refused and values below 10 are warned of. A refused range
    // falls back to the 32-unit figures.
    const struct {
        const char* text;
        const char* problem;  // "" none
        const char* warning;  // "" none
        // The silence value left in force, or nullopt when it was refused or left empty.
        std::optional<std::string> inForce;
    } cases[] = {
        {"[Supervision]\nSilentAfterSeconds=1\n",
         "/etc/corvanta/station.conf:2: [Supervision] SilentAfterSeconds=1: it takes at least 2 with [Station] "
         "Range=32 (units 00-31), one poll cycle of 1.6 s and a margin",
         "", std::nullopt},
        {"[Supervision]\nSilentAfterSeconds=2\n", "",
         "/etc/corvanta/station.conf:2: [Supervision] SilentAfterSeconds=2: shorter than three poll cycles (5 s "
         "with [Station] Range=32 (units 00-31))",
         "2"},
        {"[Supervision]\nSilentAfterSeconds=4\n", "", "SilentAfterSeconds=4: shorter than three poll cycles", "4"},
        {"[Supervision]\nSilentAfterSeconds=5\n", "", "", "5"},
        {"[Station]\nRange=64\n[Supervision]\nSilentAfterSeconds=3\n",
         "station.conf:4: [Supervision] SilentAfterSeconds=3: it takes at least 4 with [Station] Range=64 (units "
         "00-63), one poll cycle of 3.1 s",
         "", std::nullopt},
        // The range after the silence in the file counts all the same.
        {"[Supervision]\nSilentAfterSeconds=3\n[Station]\nRange=64\n", "station.conf:2: [Supervision] "
         "SilentAfterSeconds=3: it takes at least 4", "", std::nullopt},
        {"[Station]\nRange=64\n[Supervision]\nSilentAfterSeconds=4\n", "",
         "shorter than three poll cycles (10 s with [Station] Range=64", "4"},
        {"[Station]\nRange=64\n[Supervision]\nSilentAfterSeconds=10\n", "", "", "10"},
        // A range refused is the default range for the silence.
        {"[Station]\nRange=40\n[Supervision]\nSilentAfterSeconds=3\n", "[Station] Range=40: it takes 32 or 64",
         "SilentAfterSeconds=3: shorter than three poll cycles (5 s", "3"},
        // Left empty: the default, three cycles, warned of by nobody.
        {"[Supervision]\nSilentAfterSeconds=\n", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const SettingsReading reading = readSettingsText(c.text, kFile);
        const std::string problems = reading.problems.empty() ? "" : reading.problems.front().text;
        const std::string warnings = reading.warnings.empty() ? "" : reading.warnings.front().text;
        EXPECT_LE(reading.problems.size(), 1u) << c.text;
        EXPECT_LE(reading.warnings.size(), 1u) << c.text;
        // An empty expected text means no problem may appear. Otherwise the expected text is
        // matched as a substring.
        if (*c.problem == '\0') EXPECT_EQ(problems, "") << c.text;
        else EXPECT_NE(problems.find(c.problem), std::string::npos) << c.text << "\n said: " << problems;
        if (*c.warning == '\0') EXPECT_EQ(warnings, "") << c.text;
        else EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.text << "\n said: " << warnings;
        // A refused silence is not kept, while a warned one still takes effect.
        EXPECT_EQ(reading.value("Supervision/SilentAfterSeconds"), c.inForce) << c.text;
    }
    // Said in the file's order among the other faults.
    const SettingsReading mixed =
        readSettingsText("[Station]\nPort=99\n[Supervision]\nSilentAfterSeconds=1\n[Logs]\nFolder=x\n", kFile);
    ASSERT_EQ(mixed.problems.size(), 3u);
    EXPECT_EQ(mixed.problems[0].line, 2);
    EXPECT_EQ(mixed.problems[1].line, 4);
    EXPECT_EQ(mixed.problems[2].line, 6);
}

TEST(SettingsTable, ARefusedValueLeavesTheKeyAtItsDefaultAndTheOthersRead) {
    const SettingsReading reading =
        readSettingsText("[Station]\nPort=99\nRange=64\n[Bogus]\nAnything=at all\n[Logs]\nFolder=/srv/logs\n", kFile);
    ASSERT_EQ(reading.problems.size(), 2u);  // the port, and the section once (not its keys)
    EXPECT_EQ(reading.problems[0].line, 2);
    EXPECT_EQ(reading.problems[1].line, 4);
    // The refused port is absent rather than holding 99.
    EXPECT_EQ(reading.value("Station/Port"), std::nullopt);
    EXPECT_EQ(reading.value("Station/Range"), "64");
    EXPECT_EQ(reading.value("Logs/Folder"), "/srv/logs");
}

TEST(SettingsTable, WhatQSettingsWritesIsReadBack) {
    // QSettings quotes values with commas, semicolons or blanks at their ends,
    // and escapes backslashes and quotes inside.
    const SettingsReading reading = readSettingsText(
        "[Units]\n00=\" padded \"\n01=\"a \\\"quoted\\\" \\\\ name\"\n"
        "[Settings]\nMainLeft=-150\nMainWidth=2147483647\n",
        kFile);
    EXPECT_TRUE(reading.problems.empty());
    EXPECT_EQ(reading.value("Units/00"), " padded ");
    EXPECT_EQ(reading.value("Units/01"), "a \"quoted\" \\ name");
    EXPECT_EQ(reading.value("Settings/MainLeft"), "-150");
    EXPECT_EQ(reading.value("Settings/MainWidth"), "2147483647");
}

// A name keeps its quotes as written; only a value wholly in quotes is
// unquoted, as QSettings writes one, so that files written so far read the same.
TEST(SettingsTable, QuotesStayAsWrittenUnlessTheWholeValueIsQuoted) {
    // Each line sits under [Units] as key 07, paired with the name expected to come out.
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"07=Detector \"smoke\" east", "Detector \"smoke\" east"},
        {"07=\"\\\"smoke\\\"\"", "\"smoke\""},
        {"07=\"smoke\"", "smoke"},
        {"07=\"smoke\" ; the old way", "smoke"},
        {"07=Fire \"a;b\" east ; a comment", "Fire \"a;b\" east"},
        {"07=5\" pipe ; a comment", "5\" pipe"},
        {"07=\"a\" b", "\"a\" b"},
        {"07=it's  ", "it's"},
        {"07=back\\slash", "back\\slash"},
        {"07=\"Fire panel, east ; stairs\"", "Fire panel, east ; stairs"},
        {"07=\xF0\x9F\x94\xA5 \xE6\x9D\xB1\xE6\xA3\x9F", "\xF0\x9F\x94\xA5 \xE6\x9D\xB1\xE6\xA3\x9F"},
    };
    // A quote anywhere but around the whole value is kept. A trailing "; comment" is dropped only
    // outside quotes, and trailing blanks are trimmed.
    for (const auto& c : cases) {
        const SettingsReading reading = readSettingsText(std::string("[Units]\n") + c.line + "\n", kFile);
        EXPECT_TRUE(reading.problems.empty()) << c.line << ": " << reading.problems.front().text;
        EXPECT_EQ(reading.value("Units/07"), c.name) << c.line;
    }
}

// AcceptCommands takes the documented true and false, and the yes, no, 1
// and 0 that files may hold; each is echoed as the one word it means.
TEST(SettingsTable, ABooleanOrAChoiceIsEchoedInTheTablesSpelling) {
    // Both keys must exist in the table before their cases can run.
    const SettingKey* accept = findSettingKey("Site", "AcceptCommands");
    const SettingKey* timing = findSettingKey("Station", "Timing");
    ASSERT_TRUE(accept != nullptr && timing != nullptr);
    const struct {
        const SettingKey* key;
        const char* written;
        const char* echoed;  // null: refused
    } cases[] = {
        {accept, "true", "true"}, {accept, "TRUE", "true"}, {accept, "yes", "true"}, {accept, "1", "true"},
        {accept, "false", "false"}, {accept, "No", "false"}, {accept, "0", "false"}, {accept, "on", nullptr},
        {accept, "2", nullptr}, {timing, "98/me", "98/Me"}, {timing, "XP", "Xp"},
    };
    for (const auto& c : cases) {
        // refuseValue has a value exactly when the text is refused. normalisedValue gives the
        // table's spelling, so "No" becomes "false" and "XP" becomes "Xp".
        EXPECT_EQ(refuseValue(*c.key, c.written).has_value(), c.echoed == nullptr) << c.written;
        if (c.echoed != nullptr) EXPECT_EQ(normalisedValue(*c.key, c.written), c.echoed) << c.written;
    }
}

// Names for the site are counted in characters, as the refusal says.
TEST(SettingsTable, SiteNamesAreCountedInCharacters) {
    // Each piece is one three-byte character. The first 64 go into cjk64, the 65th into cjk65, and
    // cjk65 then becomes cjk64 plus it, giving 64 and 65 characters.
    std::string cjk64, cjk65;
    for (int i = 0; i < 65; ++i) (i < 64 ? cjk64 : cjk65) += "\xE6\x9D\xB1";
    cjk65 = cjk64 + cjk65;
    EXPECT_TRUE(readSettingsText("[Site]\nStation=" + cjk64 + "\n", kFile).problems.empty());
    const SettingsReading refused = readSettingsText("[Site]\nStation=" + cjk65 + "\n", kFile);
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_NE(refused.problems[0].text.find("1 to 64 characters"), std::string::npos);
    // A lone lead byte is not UTF-8 and is refused.
    EXPECT_FALSE(readSettingsText("[Site]\nStation=\xC3\n", kFile).problems.empty());
}

// Each of the 1000 "UnitN" keys is one fault. A summary naming 950 means the listing stops after
// 50, which is kMaxListedSettingProblems, and one final line counts the rest.
TEST(SettingsTable, FaultsPastTheListedOnesAreCountedInOneLine) {
    std::string text = "[Units]\n";
    for (int i = 0; i < 1000; ++i) text += "Unit" + std::to_string(i) + "=x\n";
    const SettingsReading reading = readSettingsText(text, kFile);
    ASSERT_EQ(reading.problems.size(), kMaxListedSettingProblems + 1);
    EXPECT_EQ(reading.problems.back().text, std::string(kFile) + ": 950 more faults, not listed");
}

TEST(SettingsTable, AFileLargerThanASettingsFileIsRefusedWhole) {
    const std::string big(kMaxSettingsFileBytes + 1, '\n');
    const SettingsReading reading = readSettingsText(big, kFile);
    ASSERT_EQ(reading.problems.size(), 1u);
    EXPECT_EQ(reading.problems[0].line, 0);
}

TEST(SettingsTable, EveryKeyOfTheTableIsFoundByItsOwnNameAndItsDefaultIsAccepted) {
    for (const SettingKey& key : settingKeys()) {
        // An indexed key is looked up with a sample index of the width it takes: "05" for two
        // digits, "5" otherwise.
        const std::string name =
            key.indexed() ? std::string(key.key) + (key.indexDigits == 2 ? "05" : "5") : std::string(key.key);
        EXPECT_EQ(findSettingKey(key.section, name), &key) << keyTitle(key);
        const std::string shown(key.defaultText);
        // The defaults that are values (not descriptions) are values the key takes.
        if (!shown.empty() && shown.find(' ') == std::string::npos && shown.find('<') == std::string::npos &&
            shown.front() != '~') {
            EXPECT_EQ(refuseValue(key, shown), std::nullopt) << keyTitle(key) << "=" << shown;
        }
    }
}

// The Windows station's paths: a drive's root, a share, a device; COM ports by name for the ports alone.
TEST(SettingsTable, WindowsPathsAreAbsoluteWhereTheStationRunsOnWindows) {
    // The path style is global, so it is set back to Posix at the end for the tests that follow.
    setSettingsPathStyle(PathStyle::Windows);
    struct Case {
        const char* text;
        const char* said;  // empty: accepted
    } cases[] = {
        {"[Logs]\nFolder=C:\\Logfiles\n", ""},
        {"[Logs]\nFolder=d:/Station/Logs\n", ""},
        {"[Logs]\nFolder=\\\\server\\share\\Logs\n", ""},
        {"[Ports]\nCom5=COM12\n", ""},
        {"[Ports]\nCom5=com3\n", ""},
        {"[Ports]\nCom5=\\\\.\\COM12\n", ""},
        {"[Logs]\nFolder=/home/ann/Logfiles\n", "[Logs] Folder=/home/ann/Logfiles: it takes an absolute path (such as C:\\Logfiles)"},
        {"[Logs]\nFolder=Logfiles\n", "it takes an absolute path (such as C:\\Logfiles)"},
        {"[Logs]\nFolder=C:Logfiles\n", "it takes an absolute path"},
        {"[Logs]\nFolder=COM5\n", "it takes an absolute path"},
        {"[Ports]\nCom5=COM0\n", "[Ports] Com5=COM0: it takes a port such as COM5, or an absolute path"},
        {"[Ports]\nCom5=COM257\n", "it takes a port such as COM5"},
        {"[Ports]\nCom5=/dev/ttyS4\n", "it takes a port such as COM5"},
    };
    for (const auto& c : cases) {
        // The file name only becomes the prefix of the messages.
        const SettingsReading reading = readSettingsText(c.text, "Corvanta.ini");
        const std::string said = reading.problems.empty() ? std::string() : reading.problems.front().text;
        if (*c.said == '\0') EXPECT_EQ(said, "") << c.text;
        else EXPECT_NE(said.find(c.said), std::string::npos) << c.text << "\n said: " << said;
    }
    setSettingsPathStyle(PathStyle::Posix);
    // Back under Posix, a drive-letter path is no longer absolute and is refused.
    EXPECT_FALSE(readSettingsText("[Logs]\nFolder=C:\\Logfiles\n", "station.conf").problems.empty());
}

}  // namespace
}  // namespace corvanta
