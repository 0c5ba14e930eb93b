#pragma once
// notify.conf: the notifier's settings, read strictly by the station's
// settings reader against a table of their own. Sections: [Site] (the
// broker, as the station's), [Notify] (the notifier itself), [Email],
// [Webhook.NAME], [Command.NAME], [Alertmanager.NAME] and [Rule.NAME].
// Secrets stay in files; their paths are here, read by the program.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings_table.h"
#include "notify/channel.h"
#include "notify/rules.h"
#include "site/site_bus.h"

namespace corvanta::notify {

// The highest escalation level a rule may have: EscalateAfter/EscalateTo are
// level 2, EscalateAfterN/EscalateToN level N from 3 up to this.
inline constexpr int kMaxLevel = 9;
inline constexpr const char* kDefaultNotifyConf = "/etc/corvanta/notify.conf";

std::span<const SettingKey> notifySettingKeys();

struct NotifySettings {
    // [Site]
    BrokerAddress broker;
    std::string brokerText;
    std::string site = "site";
    std::string username;
    std::string passwordFile;
    std::string caFile, certFile, keyFile;
    // [Notify]
    std::string folder = "/var/lib/corvanta-notify";  // Events/ (the journal) and the queue
    std::chrono::seconds group{30};
    int floodPerHour = 20;
    std::chrono::seconds brokerLostAfter{300};
    std::vector<std::string> brokerLostNotify;
    // The channels; secrets are read from these files before a channel is made.
    std::optional<EmailSettings> email;
    std::string emailPasswordFile;
    std::vector<WebhookSettings> webhooks;
    std::vector<std::string> webhookTokenFiles;  // one for each webhook, empty for none
    std::vector<CommandSettings> commands;
    std::vector<AlertmanagerSettings> alertmanagers;
    std::vector<Rule> rules;
};

struct NotifyReading {
    NotifySettings settings;
    std::vector<std::string> problems;  // "file:line: what", in the order of the file
    SettingsReading reading;            // the values as read, for --check-settings
};

NotifyReading readNotifySettings(std::string_view text, std::string_view file);

}  // namespace corvanta::notify
