// A tree without the channels' library: each channel refuses every message,
// so the notifier says so in its journal rather than failing to build.
#include "notify/channel.h"

namespace corvanta::notify {

namespace {

class Absent final : public Channel {
public:
    SendResult send(const Message&) override { return {SendOutcome::Failed, "this build has no such channel"}; }
};

}  // namespace

std::unique_ptr<Channel> makeEmailChannel(const EmailSettings&) { return std::make_unique<Absent>(); }
std::unique_ptr<Channel> makeWebhookChannel(const WebhookSettings&) { return std::make_unique<Absent>(); }
std::unique_ptr<Channel> makeCommandChannel(const CommandSettings&) { return std::make_unique<Absent>(); }
std::unique_ptr<Channel> makeAlertmanagerChannel(const AlertmanagerSettings&) { return std::make_unique<Absent>(); }

}  // namespace corvanta::notify
