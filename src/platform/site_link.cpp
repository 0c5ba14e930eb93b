/*
 * Turns the [Site] section of the settings into SiteSettings, refusing any value it cannot use
 * with an error that names the key, the value and the file, and runs the station's side of the
 * site bus. SiteLink owns the outbox and the SiteBus that fills it. setOptions turns settings into
 * SiteClientOptions, and startClient moves them into a new SiteClient, so options_ is empty while
 * a client holds them. start must come first: it keeps the parts, the post function and the panel
 * callback that startClient and reconnect rely on, and starts the bus's one-second tick. reconnect
 * and stop both raise generation_, so a client restart posted by an earlier goodbye thread does
 * nothing.
 */
#include "platform/site_link.h"
#include "protocol/counted.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include "corvanta_version.h"
#include "platform/password_file.h"
#include "platform/settings.h"
#include "platform/site_client.h"
#include "site/site_json.h"
#include "supervision/supervisor.h"

namespace corvanta {

namespace {

// Commands from the site waiting for the engine; past it they are dropped,
// so a flood on the broker cannot grow the engine's queue.
constexpr int kMaxWaitingCommands = 64;

// One file name per thread, set by each readSiteSettings call, so unusable can name the file
// without it being passed through every check.
QString& settingsFileNamed() {
    static thread_local QString file;
    return file;
}

// Every refusal has one form, e.g. "[Site] AcceptCommands=maybe in settings.ini: it is true or
// false".
std::string unusable(const QString& key, const QString& value, const QString& why) {
    return (QStringLiteral("[Site] ") + key + QStringLiteral("=") + value + QStringLiteral(" in ") +
            settingsFileNamed() + QStringLiteral(": ") + why)
        .toStdString();
}

// On failure error carries the path and the reason, never the password; on success error is left
// untouched.
std::optional<std::string> readPassword(const QString& path, std::string& error) {
    QString why;
    auto password = readPasswordFile(path, why);
    if (!password) error = unusable(QStringLiteral("PasswordFile"), path, why);
    return password;
}

// A short digest of a text fit for a client id.
std::string digest(const std::string& text) {
    // Each byte is xored into the 32-bit hash, which is then multiplied, wrapping on overflow; the
    // same text always gives the same eight lowercase hex digits, so a client id stays the same
    // from run to run.
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char out[9];
    std::snprintf(out, sizeof out, "%08x", hash);
    return out;
}

std::string newRun() {
    std::random_device random;
    // Two draws, the first shifted into the high half, make one 64-bit value printed as 16 hex
    // digits; each SiteLink gets a new one, so every start is a new run on the bus.
    const std::uint64_t value = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// Loads the settings store and reads [Site] from the file it came from, whose name goes into any
// error.
std::optional<SiteSettings> readSiteSettings(std::string& error) {
    const LoadedSettings loaded = loadSettings();
    return readSiteSettings(loaded.reading, loaded.file, error);
}

std::optional<SiteSettings> readSiteSettings(const SettingsReading& reading, const QString& file, std::string& error) {
    // Cleared first so that none with an empty error means the bus is off, which callers tell
    // apart from a refusal.
    error.clear();
    settingsFileNamed() = file;
    const auto text = [&reading](const char* key, const QString& fallback = {}) {
        const auto value = reading.value(std::string("Site/") + key);
        return value ? QString::fromStdString(*value) : fallback;
    };
    SiteSettings settings;
    const QString broker = text("Broker");
    // No broker: the site bus is off and error stays empty.
    if (broker.isEmpty()) return std::nullopt;
    std::string why;
    const auto address = parseBrokerUrl(broker.toStdString(), why);
    if (!address) {
        error = unusable(QStringLiteral("Broker"), broker, QString::fromStdString(why));
        return std::nullopt;
    }
    if (address->tls && !siteClientHasTls()) {
        error = unusable(QStringLiteral("Broker"), broker,
                         QStringLiteral("this station's MQTT library has no TLS: use an mqtt:// broker"));
        return std::nullopt;
    }
    settings.broker = *address;
    settings.brokerText = broker.toStdString();

    const QString site = text("Site", QStringLiteral("site"));
    QString station = text("Station");
    // An unset Station falls back to the host name, which must then pass the same topic-level
    // check as a name that was given.
    if (station.isEmpty()) station = QSysInfo::machineHostName();
    // Both names become levels of the topic prefix, so each is checked before either is kept.
    for (const auto& [key, value] : {std::pair{QStringLiteral("Site"), site}, std::pair{QStringLiteral("Station"), station}}) {
        if (!validTopicLevel(value.toStdString())) {
            error = unusable(key, value, QStringLiteral("the name is 1 to 64 characters without / + # or control characters"));
            return std::nullopt;
        }
    }
    // A host called so names no station either: the notifier publishes there.
    if (station.toStdString() == kReservedStationName) {
        error = unusable(QStringLiteral("Station"), station,
                         QStringLiteral("\"notify\" is the notifier's name on the site bus; a station takes another"));
        return std::nullopt;
    }
    settings.site = site.toStdString();
    settings.station = station.toStdString();
    settings.username = text("Username").toStdString();
    // The port the station is set to open; the settings dialog may choose another.
    if (const auto port = reading.value("Station/Port")) {
        bool ok = false;
        const int number = QString::fromStdString(*port).toInt(&ok);
        if (ok && number >= 1 && number <= 16) settings.port = number;
    }
    if (const auto device = reading.value("Ports/Com" + std::to_string(settings.port))) settings.portDevice = *device;

    const QString passwordFile = text("PasswordFile");
    if (!passwordFile.isEmpty()) {
        const auto password = readPassword(passwordFile, error);
        // readPassword has already set error, naming the path but not the password.
        if (!password) return std::nullopt;
        settings.password = *password;
    }

    for (const auto& [key, target] : {std::pair{"CaFile", &settings.caFile}, std::pair{"CertFile", &settings.certFile},
                                      std::pair{"KeyFile", &settings.keyFile}}) {
        const QString path = text(key);
        if (path.isEmpty()) continue;
        if (!settings.broker.tls) {
            error = unusable(QLatin1String(key), path, QStringLiteral("certificates are for an mqtts:// broker"));
            return std::nullopt;
        }
        if (!QFileInfo(path).isReadable() || !QFileInfo(path).isFile()) {
            error = unusable(QLatin1String(key), path, QStringLiteral("the file cannot be read"));
            return std::nullopt;
        }
        *target = path.toStdString();
    }
    // Certificate and key come as a pair: with only one of them set, the error names the one that
    // is set and gives its path.
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        error = unusable(settings.certFile.empty() ? QStringLiteral("KeyFile") : QStringLiteral("CertFile"),
                         QString::fromStdString(settings.certFile.empty() ? settings.keyFile : settings.certFile),
                         QStringLiteral("a client certificate needs both CertFile and KeyFile"));
        return std::nullopt;
    }

    // Lowercased first, so True, YES and 1 all turn commands on, and an unset key means false; any
    // other value is refused and shown in its lowercased form.
    const QString accept = text("AcceptCommands", QStringLiteral("false")).toLower();
    if (accept == QLatin1String("true") || accept == QLatin1String("1") || accept == QLatin1String("yes")) {
        settings.acceptCommands = true;
    } else if (accept == QLatin1String("false") || accept == QLatin1String("0") || accept == QLatin1String("no")) {
        settings.acceptCommands = false;
    } else {
        error = unusable(QStringLiteral("AcceptCommands"), accept, QStringLiteral("it is true or false"));
        return std::nullopt;
    }
    return settings;
}

// Null both when the bus is off (empty error) and when a setting is refused (error set).
std::unique_ptr<SiteLink> SiteLink::fromSettings(std::string& error) {
    const auto settings = readSiteSettings(error);
    if (!settings) return nullptr;
    return std::make_unique<SiteLink>(*settings);
}

SiteLink::SiteLink(const SiteSettings& settings)
    : bus_(outbox_, siteTopicPrefix(settings.site, settings.station), newRun(), kVersion,
           [hour = std::optional<std::array<int, 4>>(), offset = 0](const LocalDateTime& when) mutable {
               // The offset changes with daylight saving only, on the hour.
               const std::array<int, 4> key{when.year, when.month, when.day, when.hour};
               // The UTC offset in minutes is computed once per distinct hour and cached in the
               // lambda; e.g. 14:05 and 14:59 on the same day share one lookup, and 15:00 triggers
               // a new one.
               if (hour != key) {
                   hour = key;
                   offset = QDateTime(QDate(when.year, when.month, when.day), QTime(when.hour, when.minute, when.second),
                                      Qt::LocalTime)
                                .offsetFromUtc() /
                            60;
               }
               return offset;
           }),
      options_(std::make_unique<SiteClientOptions>()) {
    // The bus gets the host and the process id, which the client options carry as well.
    bus_.setIdentity(QSysInfo::machineHostName().toStdString(), QCoreApplication::applicationPid());
    setOptions(settings);
}

void SiteLink::setOptions(const SiteSettings& settings) {
    // A fresh options object each time, because startClient moves the previous one into the client
    // and leaves options_ empty.
    options_ = std::make_unique<SiteClientOptions>();
    options_->broker = settings.broker;
    options_->brokerText = settings.brokerText;
    options_->prefix = bus_.prefix();
    // The same station is the same name on the same host and line: started
    // again after a crash, it takes over its dead run's connection, whose
    // last will then goes at once. Another host, or another line on this
    // one, is another station, which the status tells apart.
    const std::string host = QSysInfo::machineHostName().toStdString();
    // E.g. site "plant", station "line2", host "pc7", port 3 and no device give
    // corvanta-plant-line2-pc7-com3; a device adds a dash and the eight-digit digest of its text.
    options_->clientId = "corvanta-" + settings.site + "-" + settings.station + "-" + host + "-com" +
                         std::to_string(settings.port) +
                         (settings.portDevice.empty() ? std::string() : "-" + digest(settings.portDevice));
    options_->run = bus_.run();
    options_->host = host;
    options_->portText = "Com " + std::to_string(settings.port);
    options_->pid = QCoreApplication::applicationPid();
    // Each call reads the current local time and its offset and formats them as an RFC 3339
    // timestamp.
    options_->now = [] {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate day = now.date();
        const QTime time = now.time();
        return rfc3339(LocalDateTime{day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()},
                       now.offsetFromUtc() / 60);
    };
    options_->username = settings.username;
    options_->password = settings.password;
    options_->caFile = settings.caFile;
    options_->certFile = settings.certFile;
    options_->keyFile = settings.keyFile;
    options_->acceptCommands = settings.acceptCommands;
}

// stop joins any goodbye thread and shuts the client down, so no thread is left pointing at this
// object.
SiteLink::~SiteLink() { stop(); }

void SiteLink::start(EngineParts& parts, std::function<void(EngineWork)> post,
                     std::function<void(const std::string&)> panel) {
    // Kept before startClient runs, which dereferences parts_ and copies post_ and panel_.
    parts_ = &parts;
    post_ = std::move(post);
    panel_ = std::move(panel);
    // The bus's own clock for what goes at most so often, on the engine's thread.
    ticker_ = std::make_unique<QTimer>();
    ticker_->setInterval(1000);
    QObject::connect(ticker_.get(), &QTimer::timeout, [this] { bus_.tick(); });
    ticker_->start();
    startClient();
}

std::string SiteLink::reconnect(const SiteSettings& settings) {
    // The prefix can only be set in the constructor, so new names are refused and nothing changes,
    // not even the options.
    if (siteTopicPrefix(settings.site, settings.station) != bus_.prefix())
        return "not reconnected: a new [Site] Site or Station needs a restart";
    setOptions(settings);
    // The old client says goodbye on a thread of its own (it waits for the
    // broker's answer), so polling never waits for the network; the new one
    // starts once it is gone, so that only one takes from the outbox.
    if (stopping_.joinable()) stopping_.join();
    // A shared pointer keeps the old client alive inside the thread; client_ is now null, and the
    // posted restart relies on that.
    std::shared_ptr<SiteClient> old(std::move(client_));
    const std::uint64_t generation = ++generation_;
    stopping_ = std::thread([this, old, generation] {
        // The status stays this run's: the next client holds the prefix with it.
        if (old) old->stop(std::chrono::milliseconds(0), std::string());
        post_([this, generation](EngineParts&) {
            // A later reconnect or stop has raised generation_ and skips this start; a start that
            // already happened has emptied options_ or set client_.
            if (generation == generation_ && !client_ && options_) startClient();
        });
    });
    return "the site bus connects again to " + settings.brokerText;
}

void SiteLink::startClient() {
    EngineParts& parts = *parts_;
    const auto& post = post_;
    // The options are moved in and options_ is emptied; the next reconnect's setOptions fills it
    // again.
    client_ = std::make_unique<SiteClient>(std::move(*options_), outbox_);
    options_.reset();
    // Shared by this client's command callback and the work it posts, so the counts outlive a
    // client that is replaced; atomic because commands arrive off the engine thread.
    auto waiting = std::make_shared<std::atomic<int>>(0);
    auto dropped = std::make_shared<std::atomic<long>>(0);
    client_->journal = [post](const std::string& event, const std::string& text) {
        post([event, text](EngineParts& engine) { engine.supervisor.noteStationEvent(event, text); });
    };
    client_->command = [this, post, waiting, dropped](SiteCommand command) {
        // With 64 commands posted and not yet run, the 65th is counted as dropped and never
        // posted.
        if (waiting->load() >= kMaxWaitingCommands) {
            ++*dropped;
            return;
        }
        ++*waiting;
        post([this, command = std::move(command), waiting, dropped](EngineParts& engine) {
            --*waiting;
            // The first command run after a drop reports the drops once and resets the count; e.g.
            // 3 lost gives a count of commands followed by "were dropped".
            if (const long lost = dropped->exchange(0); lost > 0)
                engine.supervisor.noteStationEvent(
                    "SITE-COMMAND", counted(lost, "command", "commands") + " from the site came faster than the station "
                                                           "takes them and " + (lost == 1 ? "was" : "were") + " dropped");
            bus_.carryOut(command);
        });
    };
    client_->panelChanged = panel_;
    std::string error;
    // A failed start goes to the journal and the panel; client_ is still kept, so stop and
    // reconnect treat it like any other client.
    if (!client_->start(error)) {
        parts.supervisor.noteStationEvent("SITE-LOST", error);
        if (client_->panelChanged) client_->panelChanged("Site: " + error);
    }
}

void SiteLink::stop() {
    // Raised first, so a restart that a goodbye thread has posted but the engine has not yet run
    // does nothing.
    ++generation_;
    ticker_.reset();
    // The goodbye thread posts through post_ and reads generation_, so it is joined before the
    // rest is torn down.
    if (stopping_.joinable()) stopping_.join();
    // The recent topic as it ends, its STATION-STOP included, goes with the rest.
    bus_.tick(true);
    if (client_) client_->stop(std::chrono::milliseconds(1000), bus_.cleanOfflineStatus());
    client_.reset();
}

}  // namespace corvanta
