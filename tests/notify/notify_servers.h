#pragma once
// What the channels' tests share: real servers started here on 127.0.0.1
// and a free port (Debian's aiosmtpd, a Python HTTP receiver, Debian's
// Alertmanager), each recording what it received into a folder of its own,
// and a temporary folder that goes with the test.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "notify/channel.h"

namespace corvanta::notify_test {

using namespace std::chrono_literals;

// Polls the condition (every 20 ms) until it holds or the time is up.
template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

int freePort();
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text, bool executable = false);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A program started with posix_spawn, ended (SIGTERM, then reaped) with the object.
class Process {
public:
    Process() = default;
    explicit Process(const std::vector<std::string>& arguments, const std::filesystem::path& log = {});
    Process(Process&& other) noexcept : pid_(other.pid_) { other.pid_ = 0; }
    Process& operator=(Process&& other) noexcept;
    ~Process() { stop(); }
    void stop();
    int wait();  // its exit status, once it ends by itself
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// A server that records each thing it receives as NNNN.<part> files in its folder.
class Recorder {
public:
    explicit Recorder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    int count() const;  // records complete so far
    std::string part(int record, const std::string& name) const;  // record from 1
    bool waitForCount(int count, std::chrono::milliseconds timeout = 30s) const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// A self-signed certificate for 127.0.0.1, made with openssl.
struct Certificate {
    std::string cert, key;
};
Certificate makeCertificate(const TempDir& dir);

// Debian's aiosmtpd on 127.0.0.1 (tests/notify/smtp_receiver.py).
class SmtpServer : public Recorder {
public:
    SmtpServer(const TempDir& dir, const std::string& name, const std::vector<std::string>& options = {});
    int port() const { return port_; }

private:
    int port_;
    Process process_;
};

// The HTTP receiver (tests/notify/http_receiver.py): the path chooses the answer.
class HttpReceiver : public Recorder {
public:
    HttpReceiver(const TempDir& dir, const std::string& name);
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int port_;
    Process process_;
};

// Debian's prometheus-alertmanager, routing every alert at once to a webhook.
class Alertmanager {
public:
    Alertmanager(const TempDir& dir, const std::string& webhook);
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int port_;
    Process process_;
};

// A listening socket that never accepts: a server that never answers.
class DeafServer {
public:
    DeafServer();
    ~DeafServer();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// One row as the bus would give it, and a message of it.
notify::RowRef row(const std::string& text, int unit = 7);
notify::Message message(notify::MessageKind kind, std::vector<notify::RowRef> rows, const std::string& recipient);

// Texts a station could publish that must not break any channel's format.
struct HostileText {
    const char* name;
    std::string text;      // the row's text as it came from the bus
    std::string expected;  // what a person must read of it
};
const std::vector<HostileText>& hostileTexts();

std::string outcomeName(notify::SendOutcome outcome);

}  // namespace corvanta::notify_test
