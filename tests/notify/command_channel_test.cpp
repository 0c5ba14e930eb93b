// The command channel with real programs (small shell scripts written by
// the test): arguments passed as they are, the message on standard input,
// the exit status read, a hanging program killed with all it started, and
// nothing left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "notify_servers.h"

namespace corvanta::notify_test {
namespace {

using notify::MessageKind;

class CommandChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes its arguments one a line, and its standard input, where the test can read them.
        writeFile(dir / "record", "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv\"\n"
                                  "cat > \"$(dirname \"$0\")/stdin\"\n"
                                  "echo queued\n",
                  true);
    }
    notify::CommandSettings settings(const std::string& program, std::vector<std::string> arguments = {}) const {
        notify::CommandSettings made;
        made.name = "sms";
        made.program = (dir / program).string();
        made.arguments = std::move(arguments);
        made.timeout = 20s;
        return made;
    }
    static notify::SendResult send(const notify::CommandSettings& with, const notify::Message& m) {
        return notify::makeCommandChannel(with)->send(m);
    }

    TempDir dir;
};

TEST_F(CommandChannelTest, ArgumentsAsWrittenAndTheMessageOnStandardInput) {
    notify::Message m = message(MessageKind::Escalated, {row("Fire zone 7")}, "command:sms");
    m.level = 2;
    const notify::SendResult result =
        send(settings("record", {"TEXT", "+491701234567", "-autolen", "400", "{recipient}", "level {level}", "{kind}",
                                 "{station}/{row}", "; rm -rf / $(id) `id` '\"", "{unknown}"}),
             m);
    ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
    EXPECT_EQ(result.detail, "[Command.sms] exit 0: queued");
    EXPECT_EQ(readFile(dir / "argv"), "TEXT\n+491701234567\n-autolen\n400\ncommand:sms\nlevel 2\nescalated\nst1/07\n"
                                      "; rm -rf / $(id) `id` '\"\n{unknown}\n");
    const std::string input = readFile(dir / "stdin");
    EXPECT_EQ(input.rfind("[plant] st1 unit 07 Pump house: Fire zone 7 - escalated to level 2, not acknowledged since 02:10\n\n", 0), 0u)
        << input;
    EXPECT_NE(input.find("\n- st1 unit 07 Pump house: Fire zone 7\n"), std::string::npos) << input;
}

TEST_F(CommandChannelTest, TheExitStatusDecides) {
    struct Case {
        const char* name;
        std::string script;  // empty: no such program
        const char* outcome;
        const char* detail;
    };
    const Case cases[] = {
        {"sent", "echo done; exit 0", "Sent", "exit 0: done"},
        {"try again later", "echo 'modem busy' >&2; exit 75", "Retry", "exit 75: modem busy"},
        {"refused", "echo 'no such number'; exit 3", "Failed", "exit 3: no such number"},
        {"crashed", "kill -SEGV $$", "Failed", "ended by signal 11"},
        {"output without end of line", "printf 'a\\nb\\r\\nc'; exit 1", "Failed", "exit 1: a b  c"},
        {"missing", "", "Failed", "cannot run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.script.empty()) writeFile(dir / c.name, "#!/bin/sh\n" + c.script + "\n", true);
        const notify::SendResult result = send(settings(c.name), message(MessageKind::Raised, {row("Fire")}, "command:sms"));
        EXPECT_EQ(outcomeName(result.outcome), c.outcome) << result.detail;
        EXPECT_EQ(result.detail.rfind(std::string("[Command.sms] ") + c.detail, 0), 0u) << result.detail;
    }
}

TEST_F(CommandChannelTest, ProgramsThatCannotRunFail) {
    writeFile(dir / "not-executable", "#!/bin/sh\nexit 0\n");
    notify::CommandSettings relative = settings("record");
    relative.program = "record";
    for (const notify::CommandSettings& with : {settings("not-executable"), settings("nowhere"), relative}) {
        SCOPED_TRACE(with.program);
        const notify::SendResult result = send(with, message(MessageKind::Raised, {row("Fire")}, "command:sms"));
        EXPECT_EQ(outcomeName(result.outcome), "Failed") << result.detail;
        EXPECT_EQ(result.detail.rfind("[Command.sms] ", 0), 0u) << result.detail;
    }
}

TEST_F(CommandChannelTest, AHangingProgramIsKilledWithWhatItStartedAndReaped) {
    // Starts a child of its own, says both process ids, then waits for ever without reading its input.
    writeFile(dir / "hang", "#!/bin/sh\nsleep 1000 &\necho $$ $! > \"$(dirname \"$0\")/pids\"\nwait\n", true);
    notify::CommandSettings with = settings("hang");
    // Long enough for a loaded machine to start the script and let it write its ids.
    with.timeout = 5s;
    const notify::SendResult result = send(with, message(MessageKind::Raised, {row("Fire")}, "command:sms"));
    EXPECT_EQ(outcomeName(result.outcome), "Retry") << result.detail;
    EXPECT_EQ(result.detail.rfind("[Command.sms] no end within 5 s, killed", 0), 0u) << result.detail;
    ASSERT_TRUE(waitFor([&] { return !readFile(dir / "pids").empty(); }));
    int shell = 0, sleeper = 0;
    ASSERT_EQ(std::sscanf(readFile(dir / "pids").c_str(), "%d %d", &shell, &sleeper), 2);
    // A zombie would still answer kill(pid, 0): ESRCH says it was reaped.
    errno = 0;
    EXPECT_EQ(::kill(shell, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // The grandchild was killed with its group: gone, or dead and waiting
    // for whichever process reaps orphans here.
    EXPECT_TRUE(waitFor([&] {
        if (::kill(sleeper, 0) == -1 && errno == ESRCH) return true;
        const std::string stat = readFile("/proc/" + std::to_string(sleeper) + "/stat");
        const std::size_t end = stat.rfind(')');
        return end != std::string::npos && stat.compare(end, 4, ") Z ") == 0;
    }));
}

TEST_F(CommandChannelTest, ATalkativeOrDeafProgramNeitherBlocksNorFloodsTheJournal) {
    // 4 MB of output, far past the pipe's buffer; and a program that never reads its input.
    writeFile(dir / "talk", "#!/bin/sh\nhead -c 4000000 /dev/zero | tr '\\0' 'y'\nexit 0\n", true);
    writeFile(dir / "deaf", "#!/bin/sh\nexec 0<&-\nexit 0\n", true);
    std::vector<notify::RowRef> rows;
    for (int unit = 0; unit < 64; ++unit) rows.push_back(row(std::string(480, 'z'), unit));
    for (const char* program : {"talk", "deaf"}) {
        SCOPED_TRACE(program);
        const notify::SendResult result = send(settings(program), message(MessageKind::Raised, rows, "command:sms"));
        EXPECT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
        EXPECT_LT(result.detail.size(), 400u);
    }
}

TEST_F(CommandChannelTest, HostileTextsReachTheProgramCleaned) {
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        const notify::SendResult result =
            send(settings("record", {"{station}"}), message(MessageKind::Raised, {row(hostile.text)}, "command:sms"));
        ASSERT_EQ(outcomeName(result.outcome), "Sent") << result.detail;
        const std::string input = readFile(dir / "stdin");
        EXPECT_NE(input.find(": " + hostile.expected), std::string::npos) << input;
        EXPECT_EQ(input.find('\r'), std::string::npos);
        // The subject and a blank line, then the body: no line of the row's text stands alone.
        EXPECT_EQ(input.find("\nInjected"), std::string::npos);
    }
}

}  // namespace
}  // namespace corvanta::notify_test
