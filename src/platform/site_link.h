#pragma once
// The site bus for the line engine: [Site] read from the settings store, the
// station's side (SiteBus) on the engine's thread, following the station and
// its supervision, and the MQTT client on a thread of its own. With no broker set
// there is none of it and the station is exactly as without.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QString>

class QTimer;

#include "config/settings_table.h"
#include "site/site_bus.h"
#include "site/site_outbox.h"
#include "station/station_link.h"

namespace corvanta {

class SiteClient;
struct SiteClientOptions;

// [Site]: Broker (mqtt://host:1883 or mqtts://host:8883; empty: off), Site
// (default "site"), Station (default the host name), Username,
// PasswordFile (its first line is the password; refused when group or
// others can read it), CaFile, CertFile, KeyFile, AcceptCommands (default false).
struct SiteSettings {
    BrokerAddress broker;
    std::string brokerText;
    std::string site = "site";
    std::string station;
    int port = 1;  // [Station] Port, for the client id
    std::string portDevice;  // [Ports] Com<port>, when set
    std::string username;
    std::string password;
    std::string caFile, certFile, keyFile;
    bool acceptCommands = false;
};
// None with an empty error when no broker is set; none with error naming the
// key, the value and the file when a setting cannot be used. The password
// never appears in an error.
std::optional<SiteSettings> readSiteSettings(std::string& error);
// The same from a reading of the file named file (a reload's).
std::optional<SiteSettings> readSiteSettings(const SettingsReading& reading, const QString& file, std::string& error);

class SiteLink {
public:
    // Reads [Site]. None when the site bus is off; with error set when a
    // setting cannot be used (the station then runs without it).
    static std::unique_ptr<SiteLink> fromSettings(std::string& error);
    explicit SiteLink(const SiteSettings& settings);
    ~SiteLink();

    // What hears the station; the station's wiring attaches it.
    SiteBus& bus() { return bus_; }
    // On the engine's thread once the station is built and wired: starts
    // connecting. post runs a command on the engine's thread; panel tells the
    // windows the site's state, from any thread.
    void start(EngineParts& parts, std::function<void(EngineWork)> post,
               std::function<void(const std::string&)> panel);
    // On the engine's thread, after a reload: the client connects again with
    // the new broker, credentials and certificates; what waits stays in the
    // outbox and goes after the connect. New Site or Station names would be
    // a new station on the bus and wait for the next start. What was done.
    std::string reconnect(const SiteSettings& settings);
    // On the engine's thread at the end: what waits goes for up to a second,
    // "offline" is said, and the client disconnects.
    void stop();

    SiteOutbox& outbox() { return outbox_; }

private:
    void setOptions(const SiteSettings& settings);
    void startClient();

    SiteOutbox outbox_;
    SiteBus bus_;
    std::unique_ptr<SiteClientOptions> options_;
    std::unique_ptr<SiteClient> client_;
    EngineParts* parts_ = nullptr;
    std::function<void(EngineWork)> post_;
    std::function<void(const std::string&)> panel_;
    std::unique_ptr<QTimer> ticker_;
    std::thread stopping_;           // an old client saying goodbye after a reload
    std::uint64_t generation_ = 0;   // the engine thread's only
};

}  // namespace corvanta
