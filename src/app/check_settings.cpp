#include "app/check_settings.h"

#include <QDir>
#include <QSysInfo>
#include <string>

#include "config/normalised_value.h"
#include "platform/settings.h"
#include "platform/site_link.h"
#include "protocol/station.h"
#include "ui/operator_dialogs.h"

namespace corvanta {

namespace {

// The value a default that is a description stands for here, where this
// machine can tell it; empty where it depends on the run (the range chosen).
std::string defaultInForce(const SettingKey& key, const SettingsReading& reading) {
    const std::string name = std::string(key.section) + "/" + std::string(key.key);
    if (name == "Site/Station") return QSysInfo::machineHostName().toStdString();
    if (name == "Logs/Folder") return QDir::toNativeSeparators(logFolder(reading)).toStdString();
    return {};
}

// The defaults as this system has them: the table describes Linux's.
std::string shownDefault(const SettingKey& key) {
#ifdef _WIN32
    if (key.section == "Ports" && key.key == "Com") return "COM<N>";
    if (key.section == "Logs" && key.key == "Folder") return "C:\\Logfiles";
#endif
    return std::string(key.defaultText);
}

}  // namespace

int runCheckSettings(std::FILE* out, std::FILE* err) {
    const LoadedSettings loaded = loadSettings();
    std::vector<std::string> problems = loaded.problems();
    if (problems.empty()) {
        // What the file's text cannot tell: the password file's owner and
        // mode, the certificates' files. The log folder is not made or
        // tried: who runs this is seldom the service's user.
        std::string siteError;
        readSiteSettings(loaded.reading, loaded.file, siteError);
        if (!siteError.empty()) problems.push_back(siteError);
    }
    std::fprintf(out, "; %s%s\n", loaded.file.toStdString().c_str(),
                 loaded.missing ? " (no such file: every key at its default)" : "");
    std::string_view section;
    for (const SettingKey& key : settingKeys()) {
        if (key.section != section) {
            section = key.section;
            std::fprintf(out, "[%.*s]\n", static_cast<int>(section.size()), section.data());
        }
        bool anySet = false;
        const auto show = [&](const std::string& name) {
            const std::string full = std::string(key.section) + "/" + name;
            const auto found = loaded.reading.values.find(full);
            if (found == loaded.reading.values.end()) return;
            anySet = true;
            if (found->second.text.empty())
                std::fprintf(out, "%s= ; line %d: the default, %s\n", name.c_str(), found->second.line,
                             shownDefault(key).c_str());
            else {
                // Echoed as the station takes it, and as written when that differs.
                const std::string taken = normalisedValue(key, found->second.text);
                const std::string written = taken == found->second.text ? std::string() : " (written " + found->second.text + ")";
                std::fprintf(out, "%s=%s ; line %d%s\n", name.c_str(), taken.c_str(), found->second.line, written.c_str());
            }
        };
        if (!key.indexed()) {
            show(std::string(key.key));
            if (anySet) continue;
            // A default that is a value is shown as one; one that is a
            // description (the host name) goes in the comment.
            const std::string fallback = shownDefault(key);
            const std::string inForce = defaultInForce(key, loaded.reading);
            if ((inForce.empty() || inForce == fallback) && (fallback.empty() || !refuseValue(key, fallback)))
                std::fprintf(out, "%.*s=%s ; the default\n", static_cast<int>(key.key.size()), key.key.data(),
                             fallback.c_str());
            else
                std::fprintf(out, "%.*s=%s ; the default: %s\n", static_cast<int>(key.key.size()), key.key.data(),
                             inForce.c_str(), fallback.c_str());
            continue;
        }
        for (int index = key.firstIndex; index <= key.lastIndex; ++index) {
            std::string digits = std::to_string(index);
            while (static_cast<int>(digits.size()) < key.indexDigits) digits.insert(digits.begin(), '0');
            show(std::string(key.key) + digits);
        }
        const std::string fallback = key.defaultText.empty() ? "empty" : shownDefault(key);
        std::fprintf(out, "; %s: %s for %s\n", keyTitle(key).c_str(), fallback.c_str(),
                     anySet ? "the others" : "every one");
    }
    for (const std::string& problem : problems) std::fprintf(err, "corvanta: %s\n", problem.c_str());
    // Taken, so no reason to fail; said all the same.
    for (const std::string& warning : loaded.warnings()) std::fprintf(err, "corvanta: warning: %s\n", warning.c_str());
    return problems.empty() ? 0 : 2;
}

bool settleWindowedSettings(OperatorDialogs& dialogs, std::vector<std::string>& refused) {
    const LoadedSettings loaded = loadSettings();
    const QString title = QString::fromLatin1(kAppTitle);
    if ((loaded.given && loaded.missing) || !loaded.unreadable.empty()) {
        const QString why = loaded.missing ? QStringLiteral("there is no such file")
                                           : QString::fromStdString(loaded.unreadable);
        // Operators must not be locked out of the line by a file.
        if (!dialogs.askYesNo(title,
                              QStringLiteral("The settings file ") + loaded.file +
                                  QStringLiteral(" cannot be read: ") + why +
                                  QStringLiteral(".\nGo on with the defaults?"),
                              true))
            return false;
        refused.push_back(loaded.file.toStdString() + ": cannot be read (" + why.toStdString() +
                          "); the station goes on with the defaults");
        return true;
    }
    if (loaded.reading.problems.empty()) return true;
    QString text = QStringLiteral("The settings file holds what the station cannot use; it goes on with the "
                                  "defaults for these:\n");
    for (const SettingProblem& problem : loaded.reading.problems) {
        text += QLatin1Char('\n') + QString::fromStdString(problem.text);
        refused.push_back(problem.text);
    }
    dialogs.showMessage(title, text);
    return true;
}

}  // namespace corvanta
