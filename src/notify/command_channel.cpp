// A program run for each message (an SMS gateway's injector, a pager's
// client): the arguments as configured, the message on standard input, the
// exit status deciding what became of it.
#include <cstring>

#include "notify/channel.h"
#include "notify/child_process.h"
#include "notify/message_text.h"

namespace corvanta::notify {

namespace {

// sysexits.h's EX_TEMPFAIL: the program could not deliver now but may later.
constexpr int kTryAgain = 75;

// Replaces every occurrence of field with value, resuming the search just past the inserted value
// so that a value containing the field is not expanded again. For example, "{rule}-{rule}" with
// value "x" gives "x-x".
std::string replaceAll(std::string text, const std::string& field, const std::string& value) {
    for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
    return text;
}

// One per configured command: each send runs the program once and maps how it ended to a
// SendOutcome.
class CommandChannel : public Channel {
public:
    explicit CommandChannel(CommandSettings settings) : settings_(std::move(settings)) {}

    SendResult send(const Message& message) override {
        const std::string label = "[Command." + settings_.name + "] ";
        // Checked before spawning because runChild does no PATH search. An empty or relative
        // program is a setting fault, not a passing one, so the result is Failed rather than
        // Retry.
        if (settings_.program.empty() || settings_.program.front() != '/')
            return {SendOutcome::Failed, label + "Program is not an absolute path: " + cleanText(settings_.program, 200)};
        // arguments[0] is the program path, as runChild expects. Each configured argument then has
        // its fields filled from this message.
        std::vector<std::string> arguments{settings_.program};
        for (const std::string& argument : settings_.arguments) arguments.push_back(fill(argument, message));
        // The program reads the subject, a blank line, then the body.
        const ChildRun run = runChild(arguments, subjectLine(message) + "\n\n" + bodyText(message), settings_.timeout);

        // The program's output, with trailing spaces dropped, is appended after a colon to every
        // detail below. When it printed nothing, no colon is added.
        std::string output = cleanText(run.output, 300);
        while (!output.empty() && output.back() == ' ') output.pop_back();
        const std::string said = output.empty() ? std::string() : ": " + output;
        switch (run.end) {
        case ChildRun::End::NotStarted:
            return {SendOutcome::Failed, label + "cannot run " + cleanText(settings_.program, 200) + ": " + std::strerror(run.code)};
        // The program was killed for running too long, not refused the message, so another try may
        // succeed.
        case ChildRun::End::TimedOut:
            return {SendOutcome::Retry, label + "no end within " + std::to_string(settings_.timeout.count()) + " s, killed" + said};
        case ChildRun::End::Signalled:
            return {SendOutcome::Failed, label + "ended by signal " + std::to_string(run.code) + said};
        case ChildRun::End::Exited: break;
        }
        const std::string detail = label + "exit " + std::to_string(run.code) + said;
        if (run.code == 0) return {SendOutcome::Sent, detail};
        // Exit 0 gives Sent, 75 gives Retry and any other status gives Failed. For example, exit 1
        // with output "busy" gives "[Command.x] exit 1: busy".
        if (run.code == kTryAgain) return {SendOutcome::Retry, detail};
        return {SendOutcome::Failed, detail};
    }

private:
    // Each field is one whole argument's worth of clean text: no shell ever reads it.
    static std::string fill(std::string argument, const Message& message) {
        // An argument with no brace skips all eight replacements.
        if (argument.find('{') == std::string::npos) return argument;
        const RowRef none;
        // A message without rows fills {site}, {station} and {row} from a default RowRef.
        // Otherwise only the first row is used.
        const RowRef& row = message.rows.empty() ? none : message.rows.front();
        argument = replaceAll(std::move(argument), "{recipient}", cleanText(message.recipient, 200));
        argument = replaceAll(std::move(argument), "{rule}", cleanText(message.rule, 100));
        argument = replaceAll(std::move(argument), "{level}", std::to_string(message.level));
        argument = replaceAll(std::move(argument), "{kind}", kindName(message.kind));
        argument = replaceAll(std::move(argument), "{subject}", subjectLine(message));
        argument = replaceAll(std::move(argument), "{site}", cleanText(row.site, 100));
        argument = replaceAll(std::move(argument), "{station}", cleanText(row.station, 100));
        argument = replaceAll(std::move(argument), "{row}", cleanText(row.row, 100));
        return argument;
    }

    CommandSettings settings_;
};

}  // namespace

// The settings are copied into the new channel, so the caller's copy may go away.
std::unique_ptr<Channel> makeCommandChannel(const CommandSettings& settings) {
    return std::make_unique<CommandChannel>(settings);
}

}  // namespace corvanta::notify
