// The site bus's client in the Windows build until its socket loop is
// ported: the station runs without the bus and says so on its panel.
#include "platform/site_client.h"

namespace corvanta {

bool siteClientHasTls() { return false; }

SiteClient::SiteClient(SiteClientOptions options, SiteOutbox& outbox)
    : options_(std::move(options)), outbox_(outbox) {}

SiteClient::~SiteClient() = default;

bool SiteClient::start(std::string& error) {
    error = "this Windows build has no site bus yet";
    return false;
}

void SiteClient::stop(std::chrono::milliseconds) {}

}  // namespace corvanta
