// The site bus's cost to the line: the station's real engine thread against
// the unit simulator, 64 units whose alarms flap at every answer (a line and
// an alarm change per poll), in four phases of one run: no site bus, the
// site bus with a mosquitto broker up, with the broker stopped (the outbox
// filling to its bound and dropping), and no site bus again. For each: polls
// per second, the mean poll cycle of 64 units, the process's CPU time per
// poll and its voluntary context switches per poll (a figure the machine's
// load hardly moves), and both per thread.
// Usage: corvanta-bench-site [--seconds N]   (needs mosquitto on the PATH)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_engine.h"
#include "platform/settings.h"
#include "station/session_commands.h"

using namespace corvanta;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class NoBeeper final : public Beeper {
public:
    void beep() override {}
};

pid_t spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

struct Usage {
    double cpuSeconds = 0;
    long switches = 0;  // voluntary context switches of every thread: each one a wait that was woken
};

Usage usage() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    return {now.ru_utime.tv_sec + now.ru_stime.tv_sec + (now.ru_utime.tv_usec + now.ru_stime.tv_usec) / 1e6,
            now.ru_nvcsw};
}

// Per thread of this process, by name: CPU time in ns (schedstat) and
// voluntary context switches, to tell the engine's share from the site's.
struct ThreadUsage {
    double cpuNs = 0;
    long switches = 0;
};

std::map<std::string, ThreadUsage> threadUsage() {
    std::map<std::string, ThreadUsage> usage;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm"), schedstat(task.path() / "schedstat"), status(task.path() / "status");
        std::string name, line;
        std::getline(comm, name);
        ThreadUsage& thread = usage[name];
        double ns = 0;
        schedstat >> ns;
        thread.cpuNs += ns;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) thread.switches += std::stol(line.substr(24));
    }
    return usage;
}

// Lines in the unit logs under folder: one per poll in this scenario.
long loggedLines(const QString& folder) {
    long lines = 0;
    QDirIterator files(folder, {QStringLiteral("Address*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        lines += file.readAll().count('\n');
    }
    return lines;
}

struct Figures {
    double pollsPerSecond = 0;
    double cycleMs = 0;
    double cpuMsPerPoll = 0;
    double cpuShare = 0;
    double switchesPerPoll = 0;
    struct PerPoll {
        double cpuMs = 0;
        double switches = 0;
    };
    std::map<std::string, PerPoll> perPoll;  // by thread
};

Figures measure(const QDir& dir, const QString& link, const QString& broker, int seconds, const char* name) {
    const QString logs = dir.filePath(QStringLiteral("logs-") + QLatin1String(name));
    const QString path = dir.filePath(QStringLiteral("settings-") + QLatin1String(name) + QStringLiteral(".ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/Com1"), link);
        settings.setValue(QStringLiteral("Logs/Folder"), logs);
        settings.setValue(QStringLiteral("Site/Broker"), broker);
        settings.setValue(QStringLiteral("Site/Site"), QStringLiteral("bench"));
        settings.setValue(QStringLiteral("Site/Station"), QStringLiteral("st1"));
    }
    useSettingsFile(path);
    NoBeeper beeper;
    LineEngine engine(beeper);
    engine.post(command::StartSession{});
    engine.post(command::SelectPort{1});
    engine.post(command::ConfirmSettings{true});
    // One whole cycle first: every unit's first answer and the broker's first connect are no steady state.
    const auto warm = Clock::now() + 5s;
    while (Clock::now() < warm) {
        engine.takeChanges();
        std::this_thread::sleep_for(100ms);
    }
    const long lines0 = loggedLines(logs);
    const Usage usage0 = usage();
    const auto threads0 = threadUsage();
    const auto start = Clock::now();
    const auto stop = start + std::chrono::seconds(seconds);
    while (Clock::now() < stop) {
        engine.takeChanges();
        std::this_thread::sleep_for(100ms);
    }
    const Usage usage1 = usage();
    const auto threads1 = threadUsage();
    const double cpu = usage1.cpuSeconds - usage0.cpuSeconds;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long polls = loggedLines(logs) - lines0;
    Figures figures;
    figures.pollsPerSecond = polls / elapsed;
    figures.cycleMs = polls > 0 ? 64 * 1000.0 * elapsed / polls : 0;
    figures.cpuMsPerPoll = polls > 0 ? 1000.0 * cpu / polls : 0;
    figures.cpuShare = 100.0 * cpu / elapsed;
    figures.switchesPerPoll = polls > 0 ? double(usage1.switches - usage0.switches) / polls : 0;
    for (const auto& [name, end] : threads1) {
        const auto before = threads0.find(name);
        const ThreadUsage begin = before != threads0.end() ? before->second : ThreadUsage{};
        if (polls > 0)
            figures.perPoll[name] = {(end.cpuNs - begin.cpuNs) / 1e6 / double(polls),
                                     double(end.switches - begin.switches) / double(polls)};
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString link = QDir(dir.path()).filePath(QStringLiteral("com1"));
    const pid_t simulator = spawn({CORVANTA_UNITSIM, "--link", link.toStdString(), "-e", "00-63 alarm-on \"Fire\"",
                                   "-e", "00-63 alarm-off \"Clear\"", "-e", "00-63 loop"});
    while (!QFileInfo::exists(link)) std::this_thread::sleep_for(10ms);

    const int port = freePort();
    const QString conf = QDir(dir.path()).filePath(QStringLiteral("mosquitto.conf"));
    {
        QFile file(conf);
        file.open(QIODevice::WriteOnly);
        file.write("listener " + QByteArray::number(port) + " 127.0.0.1\nallow_anonymous true\nlog_dest none\nuser " +
                   QByteArray(getpwuid(getuid())->pw_name) + "\n");
    }
    const pid_t broker = spawn({"mosquitto", "-c", conf.toStdString()});
    const QString up = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    const QString down = QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort());

    std::printf("64 units flapping, %d s per phase\n", seconds);
    std::printf("%-22s %12s %14s %14s %10s %14s\n", "phase", "polls/s", "cycle ms", "CPU ms/poll", "CPU %",
                "switches/poll");
    const struct {
        const char* name;
        QString broker;
    } phases[] = {{"off", QString()}, {"broker-up", up}, {"broker-stopped", down}, {"off-again", QString()}};
    for (const auto& phase : phases) {
        const Figures f = measure(QDir(dir.path()), link, phase.broker, seconds, phase.name);
        std::printf("%-22s %12.2f %14.1f %14.3f %10.2f %14.2f\n", phase.name, f.pollsPerSecond, f.cycleMs,
                    f.cpuMsPerPoll, f.cpuShare, f.switchesPerPoll);
        for (const auto& [thread, perPoll] : f.perPoll)
            std::printf("    %-18s %33s %14.3f %25.2f\n", thread.c_str(), "", perPoll.cpuMs, perPoll.switches);
        std::fflush(stdout);
    }
    end(broker);
    end(simulator);
    return 0;
}
