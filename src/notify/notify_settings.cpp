/*
 * Reads the notifier's settings file into NotifySettings. kKeys describes each key the file may
 * hold, with its type, default, bounds and meaning; readSettingsText reads the text against it
 * first. readNotifySettings then pulls values through Reader, which addresses them as
 * "section/name" and formats problems with the file and line. Channels are built before any
 * recipient list, because a recipient is kept only when its channel was built, and rules come
 * last. Problems accumulate in the result rather than stopping the reading.
 */
#include "notify/notify_settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <map>
#include <set>

namespace corvanta::notify {

namespace {

using T = SettingType;
// A week in seconds, the upper bound of the delay, escalation and repeat keys.
constexpr long kWeek = 7 * 86400;

// Builds one table entry from its section, name, type, default and meaning; the ".*" sections
// correspond to the families read below by stem, such as Rule.NAME.
SettingKey key(std::string_view section, std::string_view name, SettingType type, std::string_view fallback,
               std::string_view meaning, long minimum = 0, long maximum = 0, std::string_view choices = {}) {
    return SettingKey{section, name, type, fallback, minimum, maximum, choices, -1, -1, 0, true, meaning};
}

// An entry for the numbered escalation keys, EscalateAfter3 and EscalateTo3 up to kMaxLevel, which
// the level loop below reads with the level as suffix; level 2's keys carry no number and have
// their own entries. Numbers may go up to a week.
SettingKey levels(std::string_view name, SettingType type, std::string_view meaning) {
    SettingKey k = key("Rule.*", name, type, "", meaning, 0, type == T::Number ? kWeek : 0);
    k.firstIndex = 3;
    k.lastIndex = kMaxLevel;
    return k;
}

// The table that readSettingsText reads against and that notifySettingKeys exposes; the reading
// code repeats some of these fallbacks itself, such as Delay's "120" and Format's "json".
const std::array kKeys{
    key("Site", "Broker", T::BrokerUrl, "", "the site's MQTT broker"),
    key("Site", "Site", T::TopicName, "site", "the site's name in the topics"),
    key("Site", "Username", T::Text, "", "the broker's user name"),
    key("Site", "PasswordFile", T::Path, "", "the file whose first line is the broker's password"),
    key("Site", "CaFile", T::Path, "", "mqtts: the certificate authorities; empty: the system's"),
    key("Site", "CertFile", T::Path, "", "mqtts: the client certificate"),
    key("Site", "KeyFile", T::Path, "", "mqtts: the client certificate's key"),
    key("Notify", "Folder", T::Path, "/var/lib/corvanta-notify", "the journal (Events/) and the queue of messages"),
    key("Notify", "GroupSeconds", T::Number, "30", "rows due within this many seconds go in one message", 0, 3600),
    key("Notify", "FloodPerHour", T::Number, "20", "messages to one recipient in an hour before the rest wait", 1,
        100000),
    key("Notify", "BrokerLostAfter", T::Number, "300",
        "seconds without the broker before BrokerLostNotify hears of it", 10, kWeek),
    key("Notify", "BrokerLostNotify", T::Text, "", "who hears of a broker lost (not through the broker)"),
    key("Email", "Server", T::Text, "", "smtp://host[:port] (STARTTLS) or smtps://host[:port]"),
    key("Email", "From", T::Text, "", "the sender's address"),
    key("Email", "Username", T::Text, "", "the mail server's user name; empty: no login"),
    key("Email", "PasswordFile", T::Path, "", "the file whose first line is the mail server's password"),
    key("Email", "CaFile", T::Path, "", "the certificate authorities; empty: the system's"),
    key("Email", "Timeout", T::Number, "30", "seconds a send may take", 1, 600),
    key("Webhook.*", "Url", T::Text, "", "http:// or https:// URL the message is posted to"),
    key("Webhook.*", "Format", T::Choice, "json", "the body: json (documented) or ntfy", 0, 0, "json|ntfy"),
    key("Webhook.*", "TokenFile", T::Path, "", "a file whose first line is a bearer token"),
    key("Webhook.*", "CaFile", T::Path, "", "the certificate authorities; empty: the system's"),
    key("Webhook.*", "Timeout", T::Number, "15", "seconds a post may take", 1, 600),
    key("Command.*", "Program", T::Path, "", "the program run for each message, never through a shell"),
    key("Command.*", "Arguments", T::Text, "", "its arguments, parted by blanks"),
    key("Command.*", "Timeout", T::Number, "30", "seconds the program may run", 1, 600),
    key("Alertmanager.*", "Url", T::Text, "", "the Alertmanager's base URL: http://host:9093"),
    key("Alertmanager.*", "CaFile", T::Path, "", "the certificate authorities; empty: the system's"),
    key("Alertmanager.*", "Timeout", T::Number, "15", "seconds a post may take", 1, 600),
    key("Alertmanager.*", "Refresh", T::Number, "60", "seconds between posts of a standing row", 10, 3600),
    key("Rule.*", "Stations", T::Text, "*", "station names or patterns (* ?), or site/station"),
    key("Rule.*", "Units", T::Text, "00-63", "units such as 03,07,12-15; rows of no unit always"),
    key("Rule.*", "Kinds", T::Text, "every kind but station-stopped",
        "alarm, no-answer, line-silent, line-lost, log, polling, station-offline, conflict, station-stopped"),
    key("Rule.*", "Delay", T::Number, "120", "seconds unacknowledged before the first message", 0, kWeek),
    key("Rule.*", "Notify", T::Text, "", "level 1: mailto:ADDRESS, webhook:NAME, command:NAME, alertmanager:NAME"),
    key("Rule.*", "EscalateAfter", T::Number, "", "seconds after level 1 before level 2", 0, kWeek),
    key("Rule.*", "EscalateTo", T::Text, "", "level 2's recipients"),
    levels("EscalateAfter", T::Number, "seconds after level N-1 before level N"),
    levels("EscalateTo", T::Text, "level N's recipients"),
    key("Rule.*", "Repeat", T::Number, "1800", "seconds between repeats while unacknowledged; 0: never", 0, kWeek),
    key("Rule.*", "NotifyNormal", T::Boolean, "false", "whether those told hear that the row returned to normal"),
};

// Skips one leading '+' and parses decimal digits; when nothing parses, the value stays 0, so
// "+30" gives 30 and "x" gives 0.
long numberIn(const std::string& text) {
    long value = 0;
    std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), text.data() + text.size(), value);
    return value;
}

// True for "true" or "yes" as sameIgnoringCase matches them, or for exactly "1"; every other text
// reads as false.
bool truth(const std::string& text) {
    return sameIgnoringCase(text, "true") || sameIgnoringCase(text, "yes") || text == "1";
}

// Reads one parsed file by section and key and appends problems to the NotifyReading it holds by
// reference, so both must outlive it.
class Reader {
public:
    Reader(const SettingsReading& reading, std::string_view file, NotifyReading& out)
        : reading_(reading), file_(file), out_(out) {}

    std::optional<std::string> value(const std::string& section, const char* name) const {
        return reading_.value(section + "/" + name);
    }
    // Returns 0 when the key does not appear in the file, which callers use to tell a missing key
    // from one given with an unusable value.
    int line(const std::string& section, const char* name) const {
        const auto found = reading_.values.find(section + "/" + name);
        return found == reading_.values.end() ? 0 : found->second.line;
    }
    // Formats "file:line: [section] name: text"; without a line it falls back to "file: [section]:
    // text", naming the section only.
    void problem(const std::string& section, const char* name, const std::string& text) {
        const int at = line(section, name);
        out_.problems.push_back(std::string(file_) + (at > 0 ? ":" + std::to_string(at) : std::string()) + ": [" +
                                section + "]" + (at > 0 ? std::string(" ") + name : std::string()) + ": " + text);
    }
    // The sections of a family that the file gives, by name.
    std::set<std::string> family(std::string_view stem) const {
        std::set<std::string> names;
        for (const auto& [name, value] : reading_.values) {
            // For "Webhook.pager/Url" and the stem "Webhook.", this takes "pager", the text
            // between the stem and the first '/'; the set drops the repeats from the section's
            // other keys and yields the names in sorted order.
            if (name.starts_with(stem)) names.insert(name.substr(stem.size(), name.find('/') - stem.size()));
        }
        return names;
    }

private:
    const SettingsReading& reading_;
    std::string_view file_;
    NotifyReading& out_;
};

// Only the scheme is checked here.
bool httpUrl(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace

std::span<const SettingKey> notifySettingKeys() { return kKeys; }

NotifyReading readNotifySettings(std::string_view text, std::string_view file) {
    NotifyReading out;
    // The generic reading comes first, so its problems open the list ahead of those found below.
    out.reading = readSettingsText(text, file, kKeys);
    for (const SettingProblem& p : out.reading.problems) out.problems.push_back(p.text);
    Reader r(out.reading, file, out);
    NotifySettings& s = out.settings;

    if (const auto broker = r.value("Site", "Broker")) {
        std::string why;
        // A Broker that does not parse leaves s.broker as it was but still keeps its text in
        // brokerText.
        if (const auto address = parseBrokerUrl(*broker, why)) s.broker = *address;
        s.brokerText = *broker;
    } else if (r.line("Site", "Broker") == 0) {
        out.problems.push_back(std::string(file) + ": [Site] Broker is not set; the notifier needs the site's broker");
    }
    s.site = r.value("Site", "Site").value_or(s.site);
    s.username = r.value("Site", "Username").value_or("");
    s.passwordFile = r.value("Site", "PasswordFile").value_or("");
    s.caFile = r.value("Site", "CaFile").value_or("");
    s.certFile = r.value("Site", "CertFile").value_or("");
    s.keyFile = r.value("Site", "KeyFile").value_or("");

    s.folder = r.value("Notify", "Folder").value_or(s.folder);
    // Numeric keys override the defaults already in NotifySettings only when they are given.
    if (const auto v = r.value("Notify", "GroupSeconds")) s.group = std::chrono::seconds(numberIn(*v));
    if (const auto v = r.value("Notify", "FloodPerHour")) s.floodPerHour = static_cast<int>(numberIn(*v));
    if (const auto v = r.value("Notify", "BrokerLostAfter")) s.brokerLostAfter = std::chrono::seconds(numberIn(*v));

    // The channels first: the recipients of the rules name them.
    std::set<std::string> channels;
    // Email exists only when Server or From appears. It is stored even when faulty, but mailto
    // becomes a usable channel only when both checks pass.
    if (r.line("Email", "Server") > 0 || r.line("Email", "From") > 0) {
        EmailSettings email;
        email.server = r.value("Email", "Server").value_or("");
        email.from = r.value("Email", "From").value_or("");
        email.username = r.value("Email", "Username").value_or("");
        email.tls.caFile = r.value("Email", "CaFile").value_or("");
        if (const auto v = r.value("Email", "Timeout")) email.timeout = std::chrono::seconds(numberIn(*v));
        s.emailPasswordFile = r.value("Email", "PasswordFile").value_or("");
        if (!email.server.starts_with("smtp://") && !email.server.starts_with("smtps://"))
            r.problem("Email", "Server", "it takes smtp://host[:port] or smtps://host[:port]");
        else if (refuseRecipient("mailto:" + email.from))
            r.problem("Email", "From", "it takes a mail address");
        else
            channels.insert("mailto");
        s.email = email;
    }
    for (const std::string& name : r.family("Webhook.")) {
        const std::string section = "Webhook." + name;
        WebhookSettings hook;
        hook.name = name;
        hook.url = r.value(section, "Url").value_or("");
        hook.format = r.value(section, "Format").value_or("json");
        // Lower-cased, so a Format of JSON or Ntfy reads as json or ntfy.
        for (char& c : hook.format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        hook.tls.caFile = r.value(section, "CaFile").value_or("");
        if (const auto v = r.value(section, "Timeout")) hook.timeout = std::chrono::seconds(numberIn(*v));
        // A webhook without an http or https URL is dropped whole and its name never becomes a
        // channel, so rules naming it are refused below.
        if (!httpUrl(hook.url)) {
            r.problem(section, "Url", "it takes an http:// or https:// URL");
            continue;
        }
        channels.insert("webhook:" + name);
        s.webhooks.push_back(hook);
        // Pushed right after the webhook, so webhookTokenFiles[i] always belongs to webhooks[i].
        s.webhookTokenFiles.push_back(r.value(section, "TokenFile").value_or(""));
    }
    for (const std::string& name : r.family("Command.")) {
        const std::string section = "Command." + name;
        CommandSettings command;
        command.name = name;
        command.program = r.value(section, "Program").value_or("");
        // Parted by blanks only: a comma may belong to an argument.
        std::string current;
        // For example, "-t  x,y" gives "-t" and "x,y"; runs of blanks make no empty arguments.
        for (const char c : r.value(section, "Arguments").value_or("")) {
            if (c == ' ' || c == '\t') {
                if (!current.empty()) command.arguments.push_back(std::move(current));
                // A moved-from string is valid but unspecified, so it is cleared before reuse.
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty()) command.arguments.push_back(std::move(current));
        if (const auto v = r.value(section, "Timeout")) command.timeout = std::chrono::seconds(numberIn(*v));
        // A command without a Program is dropped and names no channel.
        if (command.program.empty()) {
            r.problem(section, "Program", "a command needs its Program");
            continue;
        }
        channels.insert("command:" + name);
        s.commands.push_back(command);
    }
    for (const std::string& name : r.family("Alertmanager.")) {
        const std::string section = "Alertmanager." + name;
        AlertmanagerSettings am;
        am.name = name;
        am.url = r.value(section, "Url").value_or("");
        am.tls.caFile = r.value(section, "CaFile").value_or("");
        if (const auto v = r.value(section, "Timeout")) am.timeout = std::chrono::seconds(numberIn(*v));
        if (const auto v = r.value(section, "Refresh")) am.refresh = std::chrono::seconds(numberIn(*v));
        if (!httpUrl(am.url)) {
            r.problem(section, "Url", "it takes an http:// or https:// URL");
            continue;
        }
        channels.insert("alertmanager:" + name);
        s.alertmanagers.push_back(am);
    }

    // Keeps each listed recipient that refuseRecipient accepts and whose channel was built above,
    // and reports the others. For "webhook:pager" with no such channel, the message names
    // "[Webhook.pager]" by capitalising the channel and putting a dot in place of the colon.
    const auto recipients = [&](const std::string& section, const char* name) {
        std::vector<std::string> list;
        for (const std::string& recipient : splitList(r.value(section, name).value_or(""))) {
            if (const auto why = refuseRecipient(recipient)) {
                r.problem(section, name, *why);
            } else if (!channels.contains(channelOf(recipient))) {
                const std::string channel = channelOf(recipient);
                r.problem(section, name,
                          recipient + ": " +
                              (channel == "mailto" ? std::string("[Email] has no usable Server and From")
                                                   : "there is no usable [" +
                                                         std::string(1, static_cast<char>(std::toupper(channel[0]))) +
                                                         channel.substr(1, channel.find(':') - 1) + "." +
                                                         channel.substr(channel.find(':') + 1) + "]"));
            } else {
                list.push_back(recipient);
            }
        }
        return list;
    };
    // Read after the channels, since this list may name any of them.
    s.brokerLostNotify = recipients("Notify", "BrokerLostNotify");

    for (const std::string& name : r.family("Rule.")) {
        const std::string section = "Rule." + name;
        Rule rule;
        rule.name = name;
        if (const auto v = r.value(section, "Stations")) rule.stations = splitList(*v);
        if (const auto v = r.value(section, "Units")) {
            std::string why;
            // Units that do not parse leave the rule's default units in place and report why.
            if (auto units = parseUnitList(*v, why)) rule.units = std::move(*units);
            else r.problem(section, "Units", why);
        }
        for (const std::string& kind : splitList(r.value(section, "Kinds").value_or(""))) {
            // Each unknown kind is reported and skipped, and the others keep their order.
            if (std::find(std::begin(kKindNames), std::end(kKindNames), kind) == std::end(kKindNames))
                r.problem(section, "Kinds", kind + " is no kind (alarm, no-answer, line-silent, line-lost, log, "
                                                   "polling, station-offline, conflict, station-stopped)");
            else
                rule.kinds.push_back(kind);
        }
        Level first;
        // Level 1 waits Delay seconds, 120 when Delay is absent, matching the table's default.
        first.after = std::chrono::seconds(numberIn(r.value(section, "Delay").value_or("120")));
        first.recipients = recipients(section, "Notify");
        // A rule without Notify is still added, with the problem reported.
        if (r.line(section, "Notify") == 0) r.problem(section, "Notify", "a rule needs Notify: whom to tell");
        rule.levels.push_back(std::move(first));
        bool gap = false;
        for (int level = 2; level <= kMaxLevel; ++level) {
            // Level 2 reads EscalateAfter and EscalateTo, and level 3 onward adds the number, as
            // in EscalateAfter3.
            const std::string suffix = level == 2 ? std::string() : std::to_string(level);
            const std::string afterKey = "EscalateAfter" + suffix, toKey = "EscalateTo" + suffix;
            const auto after = r.value(section, afterKey.c_str());
            const auto to = r.value(section, toKey.c_str());
            // Both keys absent marks a gap, after which each later level that is given is refused:
            // a rule giving only EscalateAfter3 and EscalateTo3 reports "level 3 without the level
            // before it".
            if (!after && !to) {
                gap = true;
                continue;
            }
            // The problem is filed under whichever key is present, and under EscalateAfter when
            // both are.
            if (gap || !after || !to) {
                r.problem(section, (after ? afterKey : toKey).c_str(),
                          gap ? "level " + std::to_string(level) + " without the level before it"
                              : afterKey + " and " + toKey + " go together");
                continue;
            }
            // Each accepted level is appended in order, so levels[n-1] is level n as long as no
            // level before it was refused.
            rule.levels.push_back({std::chrono::seconds(numberIn(*after)), recipients(section, toKey.c_str())});
        }
        if (const auto v = r.value(section, "Repeat")) rule.repeat = std::chrono::seconds(numberIn(*v));
        if (const auto v = r.value(section, "NotifyNormal")) rule.notifyNormal = truth(*v);
        s.rules.push_back(std::move(rule));
    }
    // Reported only when nothing else was, so a file already in trouble does not also get this
    // line.
    if (s.rules.empty() && out.problems.empty())
        out.problems.push_back(std::string(file) + ": no [Rule.NAME] section: the notifier would tell nobody");
    return out;
}

}  // namespace corvanta::notify
