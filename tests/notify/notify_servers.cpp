/*
 * Shared helpers for the notify tests: temporary folders and files, free loopback ports, child
 * processes, and the receivers the tests send to, an SMTP server, an HTTP webhook and
 * Alertmanager, plus the rows, messages and hostile texts they send. Each receiver takes a port
 * from freePort and spawns its program with output appended to a log in the test's TempDir; the
 * SMTP and HTTP receivers then wait up to 60 s for a ready file in their folder. Recorder reads
 * what arrived as numbered files, record 1 first, and counts a record only once its done file
 * exists. The TempDir has to outlive the receivers, since their folders, logs and configuration
 * live inside it.
 */
#include "notify_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace corvanta::notify_test {

namespace fs = std::filesystem;

namespace {

int bindLoopback(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Names a record's file: record 3 and part body give 0003.body.
std::string recordName(int record, const std::string& part) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "%04d.", record);
    return stem + part;
}

}  // namespace

// Binds a socket to port 0, reads the port the kernel chose, then closes the socket and hands the
// number on for a receiver to bind.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = bindLoopback(fd, 0);
    ::close(fd);
    return port;
}

// Reads the whole file as bytes; a missing file gives an empty string, which the command test's
// wait for its pids file relies on.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text, bool executable) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Executable files get rwxr-x---: everything for the owner, read and execute for the group.
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "corvanta-notify-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, inside the string's own buffer.
    path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Process::Process(const std::vector<std::string>& arguments, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string logPath = log.empty() ? "/dev/null" : log.string();
    ::posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp searches PATH for the program; a failed spawn leaves pid_ at 0, which stop and
    // wait treat as no process.
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    ::posix_spawn_file_actions_destroy(&actions);
}

Process& Process::operator=(Process&& other) noexcept {
    // The running process is stopped and reaped first, and other gives up its pid so that only one
    // object ever waits on it.
    stop();
    pid_ = other.pid_;
    other.pid_ = 0;
    return *this;
}

void Process::stop() {
    // A pid of 0 means nothing was started or it has already been waited for.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // After SIGTERM, waitpid blocks until the child ends, so it is reaped and leaves no zombie.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
}

int Process::wait() {
    int status = -1;
    // Returns the raw waitpid status, so 0 means a normal exit with status 0; -1 when there is no
    // process or waitpid fails.
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = 0;
    return status;
}

int Recorder::count() const {
    int count = 0;
    while (fs::exists(folder_ / recordName(count + 1, "done"))) ++count;
    return count;
}

std::string Recorder::part(int record, const std::string& name) const {
    return readFile(folder_ / recordName(record, name));
}

bool Recorder::waitForCount(int count, std::chrono::milliseconds timeout) const {
    // Polls count() until it reaches count or the timeout passes.
    return waitFor([&] { return this->count() >= count; }, timeout);
}

Certificate makeCertificate(const TempDir& dir) {
    Certificate made{(dir / "cert.pem").string(), (dir / "key.pem").string()};
    std::vector<std::string> arguments{"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                       "-keyout", made.key, "-out", made.cert};
    Process openssl(arguments, dir / "openssl.log");
    // EXPECT rather than ASSERT because the function returns a value; a failure prints openssl's
    // log.
    EXPECT_EQ(openssl.wait(), 0) << readFile(dir / "openssl.log");
    return made;
}

SmtpServer::SmtpServer(const TempDir& dir, const std::string& name, const std::vector<std::string>& options)
    : Recorder(dir / name), port_(freePort()) {
    // The folder must exist before the receiver starts writing records into it.
    fs::create_directories(folder());
    std::vector<std::string> arguments{CORVANTA_DEBIAN_PYTHON, CORVANTA_NOTIFY_TESTS "/smtp_receiver.py",
                                       std::to_string(port_), folder().string()};
    // The receiver's port and folder come first on its command line, the test's options after
    // them.
    arguments.insert(arguments.end(), options.begin(), options.end());
    process_ = Process(arguments, dir / (name + ".log"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(folder() / "ready"); }, 60s)) << readFile(dir / (name + ".log"));
}

HttpReceiver::HttpReceiver(const TempDir& dir, const std::string& name) : Recorder(dir / name), port_(freePort()) {
    fs::create_directories(folder());
    process_ = Process({CORVANTA_DEBIAN_PYTHON, CORVANTA_NOTIFY_TESTS "/http_receiver.py", std::to_string(port_),
                        folder().string()},
                       dir / (name + ".log"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(folder() / "ready"); }, 60s)) << readFile(dir / (name + ".log"));
}

// Unlike the other receivers there is no wait for readiness here; the test retries its first send
// until Alertmanager listens.
Alertmanager::Alertmanager(const TempDir& dir, const std::string& webhook) : port_(freePort()) {
    const fs::path config = dir / "alertmanager.yml";
    // No grouping and no waits: each alert goes to the webhook at once, and its end too.
    writeFile(config, "route:\n"
                      "  receiver: hook\n"
                      "  group_by: ['...']\n"
                      "  group_wait: 0s\n"
                      "  group_interval: 1s\n"
                      "  repeat_interval: 1h\n"
                      "receivers:\n"
                      "  - name: hook\n"
                      "    webhook_configs:\n"
                      "      - url: '" + webhook + "'\n"
                      "        send_resolved: true\n");
    fs::create_directories(dir / "alertmanager-data");
    // An empty cluster listen address turns clustering off, and the storage lives in the temporary
    // folder, so runs share no state.
    process_ = Process({"prometheus-alertmanager", "--config.file=" + config.string(),
                        "--storage.path=" + (dir / "alertmanager-data").string(),
                        "--web.listen-address=127.0.0.1:" + std::to_string(port_), "--cluster.listen-address=",
                        "--log.level=warn"},
                       dir / "alertmanager.log");
}

DeafServer::DeafServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Listens with a backlog of 8 but never accepts, so the kernel completes a client's connection
    // and the client then waits for a greeting that never comes.
    port_ = bindLoopback(fd_, 0);
    ::listen(fd_, 8);
}

DeafServer::~DeafServer() { ::close(fd_); }

notify::RowRef row(const std::string& text, int unit) {
    notify::RowRef made;
    made.site = "plant";
    made.station = "st1";
    made.unit = unit;
    char name[8];
    // Two digits: unit 7 gives 07, unit 49 gives 49; a negative unit names the row and its kind
    // line-lost instead.
    std::snprintf(name, sizeof name, "%02d", unit);
    made.row = unit >= 0 ? name : "line-lost";
    made.kind = unit >= 0 ? "alarm" : "line-lost";
    made.name = "Pump house";
    made.text = text;
    // Every row starts at 02:10 at offset +01:00, the time the subjects show.
    made.since = "2026-12-14T02:10:00+01:00";
    made.state = "active";
    return made;
}

notify::Message message(notify::MessageKind kind, std::vector<notify::RowRef> rows, const std::string& recipient) {
    notify::Message made;
    made.kind = kind;
    made.recipient = recipient;
    // Every message comes from rule fire; fields not set here keep their defaults.
    made.rule = "fire";
    made.rows = std::move(rows);
    return made;
}

const std::vector<HostileText>& hostileTexts() {
    // Each entry is a name, the input and what must remain after cleaning: CR LF turns into two
    // spaces, NUL, tab, escape and DEL each into one space, and 20000 x's are cut to 400; the
    // explicit length 12 keeps the NUL inside the text.
    static const std::vector<HostileText> texts = {
        {"line_breaks", "Fire\r\nBcc: evil@example.com\r\n\r\nInjected", "Fire  Bcc: evil@example.com    Injected"},
        {"not_utf8", "Zone \xff" "7 \xc3( \xe2\x82", "Zone \xef\xbf\xbd" "7 \xef\xbf\xbd( \xef\xbf\xbd\xef\xbf\xbd"},
        {"quotes_backslashes", "say \"hi\" \\ C:\\temp\\n '}", "say \"hi\" \\ C:\\temp\\n '}"},
        {"nul_and_controls", std::string("a\0b\tc\x1b[31md\x7f", 12), "a b c [31md "},
        {"utf8_words", "K\xc3\xbc" "che \xf0\x9f\x94\xa5 \xe2\x80\x93 Zone 7", "K\xc3\xbc" "che \xf0\x9f\x94\xa5 \xe2\x80\x93 Zone 7"},
        {"encoded_word_lookalike", "=?UTF-8?B?QmNjOiBldmls?=", "=?UTF-8?B?QmNjOiBldmls?="},
        {"dots", std::string(400, '.'), std::string(400, '.')},
        {"very_long", std::string(20000, 'x'), std::string(400, 'x')},
    };
    return texts;
}

std::string outcomeName(notify::SendOutcome outcome) {
    // Turns an outcome into its name so that failed expectations print readable text; any value
    // outside the three gives ?.
    switch (outcome) {
    case notify::SendOutcome::Sent: return "Sent";
    case notify::SendOutcome::Retry: return "Retry";
    case notify::SendOutcome::Failed: return "Failed";
    }
    return "?";
}

}  // namespace corvanta::notify_test
