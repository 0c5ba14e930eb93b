/*
 * Reads notify.conf for the notifier and for --check-settings. The file is read up to one byte
 * past kMaxSettingsFileBytes and parsed by readNotifySettings. Only when that finds no fault are
 * the checks that need the program run: the site password file, and then the channels' secrets
 * through makeChannels. checkSettings prints every value that was read, under its section and with
 * its line, then the rule count, with the faults on the error stream.
 */
#include "notify-app/check.h"

#include <QString>

#include <fstream>
#include <iterator>

#include "notify-app/senders.h"
#include "platform/password_file.h"

namespace corvanta::notify {

// problems is replaced, not appended to, by the reader's faults. Each later check runs only while
// no fault has been found, so at most one of the secret checks adds a line. keep receives the
// reading even when there is a fault, so that checkSettings can still show what was read.
std::optional<NotifySettings> loadNotifySettings(const std::string& file, std::vector<std::string>& problems,
                                                 NotifyReading* keep) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back(file + ": the file cannot be read");
        return std::nullopt;
    }
    std::string text;
    // One byte past the bound is enough for the reader to refuse it.
    text.resize(kMaxSettingsFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    NotifyReading reading = readNotifySettings(text, file);
    problems = reading.problems;
    if (problems.empty() && !reading.settings.passwordFile.empty()) {
        QString why;
        if (!readPasswordFile(QString::fromStdString(reading.settings.passwordFile), why))
            problems.push_back(file + ": [Site] PasswordFile=" + reading.settings.passwordFile + ": " + why.toStdString());
    }
    if (problems.empty()) {
        // The channels' secrets, read as they will be.
        std::string error;
        // The channels are made only to read their secrets. The map is dropped at once, and only
        // error counts.
        makeChannels(reading.settings, error);
        if (!error.empty()) problems.push_back(file + ": " + error);
    }
    if (keep != nullptr) *keep = reading;
    if (!problems.empty()) return std::nullopt;
    return reading.settings;
}

int checkSettings(const std::string& file, std::FILE* out, std::FILE* err) {
    std::vector<std::string> problems;
    NotifyReading reading;
    loadNotifySettings(file, problems, &reading);
    std::fprintf(out, "; %s\n", file.c_str());
    std::string section;
    for (const auto& [name, value] : reading.reading.values) {
        const std::string at = name.substr(0, name.find('/'));
        if (at != section) {
            section = at;
            std::fprintf(out, "[%s]\n", section.c_str());
        }
        std::fprintf(out, "%s=%s ; line %d\n", name.substr(name.find('/') + 1).c_str(), value.text.c_str(), value.line);
    }
    std::fprintf(out, "; %zu rules\n", reading.settings.rules.size());
    for (const std::string& problem : problems) std::fprintf(err, "corvanta-notify: %s\n", problem.c_str());
    // The exit code matches what main returns for an unreadable settings file.
    return problems.empty() ? 0 : 2;
}

}  // namespace corvanta::notify
