// The channels of notify.conf, made with their secrets. A build for the
// tests (CORVANTA_NOTIFY_FILE_CHANNEL) puts one channel in place of every
// channel: it appends each message as a line to the file named by
// CORVANTA_NOTIFY_OUTBOX, and answers "retry" while <that file>.refuse
// exists, so that the tests see what would have gone, and when.
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "notify-app/senders.h"
#include "notify/engine.h"
#include "notify/notify_settings.h"
#include "platform/password_file.h"

namespace corvanta::notify {

namespace {

// An empty path is no setting and gives an empty secret rather than a fault. Otherwise the file is
// read with readPasswordFile; when that fails, error is overwritten with the setting's name, its
// path and the reason, and the empty result is passed back, so callers test the optional and then
// report error.
std::optional<std::string> secret(const std::string& path, const std::string& what, std::string& error) {
    if (path.empty()) return std::string();
    QString why;
    auto text = readPasswordFile(QString::fromStdString(path), why);
    if (!text) error = what + "=" + path + ": " + why.toStdString();
    return text;
}

#ifdef CORVANTA_NOTIFY_FILE_CHANNEL
// Test build only. Each send reads CORVANTA_NOTIFY_OUTBOX anew and checks in order: an unset
// variable is a Failed send, an existing "<outbox>.refuse" is a Retry, and otherwise one line is
// appended. For recipient "a", level 2 and rows s/1 and s/2 the line is "a <kind name> L2 s/1
// s/2", with the held-back count after the level for Held messages.
class FileChannel final : public Channel {
public:
    explicit FileChannel(std::chrono::seconds refresh) : refresh_(refresh) {}
    SendResult send(const Message& m) override {
        const char* file = std::getenv("CORVANTA_NOTIFY_OUTBOX");
        if (file == nullptr) return {SendOutcome::Failed, "CORVANTA_NOTIFY_OUTBOX is not set"};
        if (std::filesystem::exists(std::string(file) + ".refuse")) return {SendOutcome::Retry, "refused for now"};
        std::string line = m.recipient + " " + messageKindName(m.kind) + " L" + std::to_string(m.level);
        if (m.kind == MessageKind::Held) line += " " + std::to_string(m.heldBack);
        for (const RowRef& row : m.rows) line += " " + row.station + "/" + row.row;
        line += "\n";
        std::FILE* out = std::fopen(file, "a");
        if (out == nullptr) return {SendOutcome::Retry, "the outbox cannot be opened"};
        std::fwrite(line.data(), 1, line.size(), out);
        std::fclose(out);
        return {SendOutcome::Sent, "written"};
    }
    std::chrono::seconds refreshEvery() const override { return refresh_; }

private:
    std::chrono::seconds refresh_;
};
#endif

}  // namespace

// Keys are "mailto", "webhook:<name>", "command:<name>" and "alertmanager:<name>".
// std::map::emplace leaves an existing key alone, so the first of two entries with the same name
// is the one kept. On a secret that cannot be read, the result is an empty map with error set, and
// the channels made before it are dropped.
std::map<std::string, std::unique_ptr<Channel>> makeChannels(const NotifySettings& settings, std::string& error) {
    std::map<std::string, std::unique_ptr<Channel>> channels;
#ifdef CORVANTA_NOTIFY_FILE_CHANNEL
    (void)error;
    // In this build no secret is read and error is never set.
    if (settings.email) channels.emplace("mailto", std::make_unique<FileChannel>(std::chrono::seconds(0)));
    for (const WebhookSettings& w : settings.webhooks)
        channels.emplace("webhook:" + w.name, std::make_unique<FileChannel>(std::chrono::seconds(0)));
    for (const CommandSettings& c : settings.commands)
        channels.emplace("command:" + c.name, std::make_unique<FileChannel>(std::chrono::seconds(0)));
    for (const AlertmanagerSettings& a : settings.alertmanagers)
        channels.emplace("alertmanager:" + a.name, std::make_unique<FileChannel>(a.refresh));
    (void)secret;
#else
    if (settings.email) {
        // A copy, so the password goes into the channel's settings and never into the shared
        // NotifySettings.
        EmailSettings email = *settings.email;
        const auto password = secret(settings.emailPasswordFile, "[Email] PasswordFile", error);
        if (!password) return {};
        email.password = *password;
        channels.emplace("mailto", makeEmailChannel(email));
    }
    // Indexed because webhookTokenFiles runs parallel to webhooks: entry i is the token file of
    // webhook i.
    for (std::size_t i = 0; i < settings.webhooks.size(); ++i) {
        WebhookSettings hook = settings.webhooks[i];
        const auto token = secret(settings.webhookTokenFiles[i], "[Webhook." + hook.name + "] TokenFile", error);
        if (!token) return {};
        hook.token = *token;
        channels.emplace("webhook:" + hook.name, makeWebhookChannel(hook));
    }
    // Command and alertmanager channels need no secret, so they cannot make this function fail.
    for (const CommandSettings& c : settings.commands) channels.emplace("command:" + c.name, makeCommandChannel(c));
    for (const AlertmanagerSettings& a : settings.alertmanagers)
        channels.emplace("alertmanager:" + a.name, makeAlertmanagerChannel(a));
#endif
    return channels;
}

}  // namespace corvanta::notify
