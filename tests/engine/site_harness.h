/*
 * Runs the pieces a site bus test needs as real processes on loopback: child programs started with
 * posix_spawnp and reaped by end(), a free TCP port, and an MQTT broker whose configuration is
 * written into the test's temporary folder. Subscriber connects through libmosquitto, subscribes
 * to everything under a topic prefix on each connect, and records every message under a mutex,
 * because libmosquitto's network thread appends while the test thread polls. SiteBusTest owns the
 * temporary folder and the unit simulator. startSimulator must run before writeSettings or
 * configure, because the settings take the simulator's link path from it.
 */
#pragma once
// What the site bus's tests share: Debian's mosquitto started here on
// 127.0.0.1 and a free port, the unit simulator on a pseudo-terminal, a
// libmosquitto client subscribing as a site's dashboard would, and a fixture
// that writes a station's settings into a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_test.h"
#include "platform/line_engine.h"
#include "platform/settings.h"
#include "platform/site_client.h"
#include "station/session_commands.h"
#include "supervision/supervisor.h"

namespace corvanta::site_test {

using namespace std::chrono_literals;
using engine_test::CountingBeeper;
using engine_test::waitFor;

// Full topics are this prefix plus the relative names the tests use: Subscriber subscribes to it
// plus "#" and prepends it in last, anyHas and publish, so "alarm/05" means kPrefix + "alarm/05".
inline const std::string kPrefix = "corvanta/v1/plant/st1/";


// Starts the program named by the first argument, searched on PATH, with the whole vector as argv
// and this process's environment. It returns the child's id, or 0 when the spawn fails, which
// callers catch with ASSERT_GT and end() ignores.
inline pid_t spawn(const std::vector<std::string>& arguments, bool quiet = false) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (quiet) ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn rather than QProcess: the thread sanitizer's runtime does
    // not follow the clone() that Qt's process start makes.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Blocks in waitpid until the child is reaped, then sets pid to 0, so a later call, such as a
// destructor's after an explicit kill, does nothing.
inline void end(pid_t& pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
}

// Binding port 0 lets the kernel pick an unused port; getsockname reads it back, and the socket is
// closed so the broker can bind that number.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool accepting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// On failure ASSERT_TRUE returns only from this helper, so Broker::start is run under
// ASSERT_NO_FATAL_FAILURE to stop the test. Truncate replaces any earlier content.
inline void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Debian's broker on 127.0.0.1, without persistence.
class Broker {
public:
    // The port is picked at construction, so port() is known before start(), and it is part of the
    // config file's name, so several brokers can share one folder.
    Broker(const QString& folder, QByteArray extra = {}) : folder_(folder), extra_(std::move(extra)), port_(freePort()) {}
    ~Broker() { end(pid_); }
    void start() {
        const QString config = QDir(folder_).filePath(QStringLiteral("mosquitto-%1.conf").arg(port_));
        // A loopback listener on the port, anonymous clients, no logging, the current user's name
        // as the user line, then any extra lines.
        writeFile(config, "listener " + QByteArray::number(port_) + " 127.0.0.1\nallow_anonymous true\nlog_dest none\n" +
                              // Started as root, the broker would otherwise read the test's files as user mosquitto.
                              "user " + QByteArray(::getpwuid(::getuid())->pw_name) + "\n" + extra_);
        pid_ = spawn({"mosquitto", "-c", config.toStdString()}, true);
        ASSERT_GT(pid_, 0);
        // Returns once the port takes connections or fails after 10 s, so clients made after
        // start() connect at once.
        ASSERT_TRUE(waitFor([this] { return accepting(port_); }, 10s));
    }
    // SIGKILL gives the broker no orderly shutdown; end() zeroes pid_, so the destructor then does
    // nothing.
    void kill() { end(pid_, SIGKILL); }
    int port() const { return port_; }

private:
    QString folder_;
    QByteArray extra_;
    int port_;
    pid_t pid_ = 0;
};

// A site's dashboard: every message under the station's topics, in arrival order.
class Subscriber {
public:
    struct Message {
        std::string topic, payload;
        bool retained;
    };
    // The constructor waits up to 10 s for the first subscription acknowledgement but returns
    // either way; subscribed tells whether it came.
    explicit Subscriber(int port, std::string prefix = kPrefix) : prefix_(std::move(prefix)) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* mosq, void* self, int rc) {
            // Subscribing inside the connect callback renews the QoS 1 subscription after every
            // reconnect; rc 0 means the broker accepted the connection.
            if (rc == 0) mosquitto_subscribe(mosq, nullptr, (static_cast<Subscriber*>(self)->prefix_ + "#").c_str(), 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            ++static_cast<Subscriber*>(self)->subscribed;
        });
        // Runs on the thread started by mosquitto_loop_start, hence the lock around messages_.
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* me = static_cast<Subscriber*>(self);
            std::lock_guard lock(me->mutex_);
            me->messages_.push_back(
                {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                 m->retain});
        });
        mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
        waitFor([this] { return subscribed > 0; }, 10s);
    }
    // Disconnect first so the loop thread, stopped without force, can finish before the client is
    // destroyed.
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    // A copy taken under the lock, so callers can scan it while the network thread keeps
    // appending.
    std::vector<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The last payload on topic (under the station's prefix); "<none>" when none came.
    std::string last(const std::string& topic) {
        std::lock_guard lock(mutex_);
        for (auto m = messages_.rbegin(); m != messages_.rend(); ++m)
            if (m->topic == prefix_ + topic) return m->payload;
        return "<none>";
    }
    bool lastHas(const std::string& topic, const std::string& part) {
        return last(topic).find(part) != std::string::npos;
    }
    // For a state that lasts only until the unit's next answer.
    bool anyHas(const std::string& topic, const std::string& part) {
        // Unlike lastHas, any message ever received on the topic can match, so a state since
        // replaced still counts.
        std::lock_guard lock(mutex_);
        return std::any_of(messages_.begin(), messages_.end(), [&](const Message& m) {
            return m.topic == prefix_ + topic && m.payload.find(part) != std::string::npos;
        });
    }
    // QoS 1 with the prefix added; retain asks the broker to keep the payload for later
    // subscribers. The return code is not checked.
    void publish(const std::string& topic, const std::string& payload, bool retain = false) {
        mosquitto_publish(mosq_, nullptr, (prefix_ + topic).c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                          retain);
    }
    std::atomic<int> subscribed{0};

private:
    std::string prefix_;
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::vector<Message> messages_;
};

class SiteBusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { end(simulator); }

    // Runs CORVANTA_UNITSIM for units 00-09 on a link in the temporary folder, each scenario line
    // after its own -e, e.g. {"05 wait 1", "05 stop"} gives -e "05 wait 1" -e "05 stop". It
    // returns once the link file exists, or fails after 10 s.
    void startSimulator(const std::vector<std::string>& scenario) {
        link = dir.filePath(QStringLiteral("com1"));
        std::vector<std::string> arguments{CORVANTA_UNITSIM, "--link", link.toStdString(), "--units", "00-09"};
        for (const std::string& line : scenario) {
            arguments.push_back("-e");
            arguments.push_back(line);
        }
        simulator = spawn(arguments);
        ASSERT_GT(simulator, 0);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(link); }, 10s));
    }
    // The settings a station reads: the simulator's line, the logs here, and [Site].
    void writeSettings(const QString& path, int port, const QString& site) {
        QSettings settings(path, QSettings::IniFormat);
        // clear() drops keys an earlier call wrote to the same file, so only this call's values
        // remain.
        settings.clear();
        settings.setValue(QStringLiteral("Station/Port"), 1);
        settings.setValue(QStringLiteral("Ports/Com1"), link);
        settings.setValue(QStringLiteral("Logs/Folder"), dir.filePath(QStringLiteral("logs")));
        settings.setValue(QStringLiteral("Supervision/SilentAfterSeconds"), 2);
        settings.setValue(QStringLiteral("Site/Broker"), QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
        settings.setValue(QStringLiteral("Site/Site"), QStringLiteral("plant"));
        settings.setValue(QStringLiteral("Site/Station"), QStringLiteral("st1"));
        // Each non-empty line is "Key=Value" split at the first '=', so "AcceptCommands=true"
        // becomes Site/AcceptCommands = "true".
        for (const QString& line : site.split('\n', Qt::SkipEmptyParts)) {
            const auto equals = line.indexOf('=');
            settings.setValue(QStringLiteral("Site/") + line.left(equals), line.mid(equals + 1));
        }
    }
    // Also makes the file this process's settings, for tests that run LineEngine in-process rather
    // than the headless program.
    void configure(int port, const QString& site = {}) {
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeSettings(path, port, site);
        useSettingsFileForTest(path);
    }
    static void useSettingsFileForTest(const QString& path) { useSettingsFile(path); }

    // Posts the three commands in this order, then keeps taking changes until a session change
    // reports the settings confirmed; false if waitFor's default wait runs out.
    bool startSession(LineEngine& engine) {
        engine.post(command::StartSession{});
        engine.post(command::SelectPort{1});
        engine.post(command::ConfirmSettings{false});
        return waitFor([&] {
            take(engine);
            return confirmed;
        });
    }
    // Takes the changes as the windows would; keeps what these tests look at.
    void take(LineEngine& engine) {
        StationChanges changes = engine.takeChanges();
        if (changes.session && changes.session->settingsConfirmed) confirmed = true;
        if (changes.sitePanel) {
            std::lock_guard lock(panelMutex);
            panels.push_back(*changes.sitePanel);
        }
        for (const Message& message : changes.messages) messages.push_back(message.text);
    }
    // True once the newest panel text equals text exactly; an earlier panel that showed it does
    // not count.
    bool panelShows(LineEngine& engine, const std::string& text) {
        return waitFor([&] {
            take(engine);
            std::lock_guard lock(panelMutex);
            return !panels.empty() && panels.back() == text;
        });
    }
    std::string journal() {
        std::string all;
        const QDir events(dir.filePath(QStringLiteral("logs/Events")));
        // The day files; the state file beside them is no journal.
        for (const QString& name : events.entryList({QStringLiteral("\?\?\?\?-\?\?-\?\?.txt")}, QDir::Files)) {
            QFile file(events.filePath(name));
            file.open(QIODevice::ReadOnly);
            all += file.readAll().toStdString();
        }
        return all;
    }

    QTemporaryDir dir;
    QString link;
    pid_t simulator = 0;
    CountingBeeper beeper;
    bool confirmed = false;
    std::mutex panelMutex;
    std::vector<std::string> panels;
    std::vector<std::string> messages;
};

#ifdef CORVANTA_STATION
// A second unit simulator and the settings of a second station beside the fixture's.
struct OtherStation {
    QString link, settings, logs;
    pid_t simulator = 0;
    ~OtherStation() { end(simulator); }
};

// The real program without windows beside the engine.
class SiteTruthTest : public SiteBusTest {
protected:
    // The real program without windows, on settings of its own.
    pid_t startHeadless(const QString& settings) {
        return spawn({CORVANTA_STATION, "--headless", "--settings", settings.toStdString()});
    }
    std::string journalIn(const QString& logs) {
        std::string all;
        const QDir events(QDir(logs).filePath(QStringLiteral("Events")));
        for (const QString& name : events.entryList({QStringLiteral("\?\?\?\?-\?\?-\?\?.txt")}, QDir::Files)) {
            QFile file(events.filePath(name));
            file.open(QIODevice::ReadOnly);
            all += file.readAll().toStdString();
        }
        return all;
    }
    // This machine's name as the station's status gives it.
    static std::string hostName() { return QSysInfo::machineHostName().toStdString(); }
    // The id of a process that ran and is gone.
    static pid_t deadPid() {
        // Spawns true and reaps it, so the returned id belonged to a process that has exited.
        pid_t pid = spawn({"true"});
        int status = 0;
        ::waitpid(pid, &status, 0);
        return pid;
    }
    static long count(const std::string& text, const std::string& part) {
        long n = 0;
        // Resumes one past each match's start, so overlapping matches count: "aa" occurs twice in
        // "aaa".
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

#endif

}  // namespace corvanta::site_test
