#include "app/display_check.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace corvanta {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool hasX() { return !variable("DISPLAY").empty(); }
bool hasWayland() { return !variable("WAYLAND_DISPLAY").empty() || !variable("WAYLAND_SOCKET").empty(); }

// QT_QPA_PLATFORM names one platform or several separated by ';', each
// perhaps with options after a ':' ("xcb:nograb").
std::vector<std::string> requestedPlatforms() {
    std::vector<std::string> names;
    const std::string list = variable("QT_QPA_PLATFORM");
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view name = rest.substr(0, end);
        name = name.substr(0, name.find(':'));
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return names;
}

constexpr const char* kNeither = "neither DISPLAY nor WAYLAND_DISPLAY is set";

// The platform Qt starts when none is asked for.
#ifdef _WIN32
constexpr const char* kDefaultPlatform = "windows";
#else
constexpr const char* kDefaultPlatform = "xcb";
#endif

// What Qt said while the display was opening, held until it has opened.
struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::mutex heldLock;
std::vector<Held> held;
QtMessageHandler handlerBefore = nullptr;

std::string reasonItDidNotOpen() {
    const std::vector<std::string> platforms = requestedPlatforms();
    const std::string platform = platforms.empty() ? std::string(kDefaultPlatform) : platforms.front();
    if (platform == "xcb" && hasX()) return "the display \"" + variable("DISPLAY") + "\" does not answer";
    return "the windowing system \"" + platform +
           "\" cannot be started";
}

void holdWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt gives up here and would abort with a core dump and advice to
        // reinstall; what it says before that is no use to the operator.
        sayNoDisplay(reasonItDidNotOpen());
        std::_Exit(2);
    }
    std::lock_guard lock(heldLock);
    held.push_back({type, QByteArray(context.category != nullptr ? context.category : ""), text});
}

}  // namespace

std::optional<std::string> missingDisplay() {
    const std::vector<std::string> platforms = requestedPlatforms();
#ifdef _WIN32
    // Windows has its desktop whatever the environment says; a program
    // without one (a service) draws where nobody sees, and says nothing.
    if (platforms.empty()) return std::nullopt;
#endif
    if (platforms.empty()) {
        if (hasX() || hasWayland()) return std::nullopt;
        return kNeither;
    }
    bool wantsX = false;
    bool wantsWayland = false;
    for (const std::string& name : platforms) {
        if (name == "xcb") {
            if (hasX()) return std::nullopt;
            wantsX = true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (hasWayland()) return std::nullopt;
            wantsWayland = true;
        } else {
            // offscreen, vnc, eglfs, linuxfb, ...: a display of their own, or none needed.
            return std::nullopt;
        }
    }
    if (wantsX && wantsWayland) return kNeither;
    return wantsX ? "DISPLAY is not set" : "WAYLAND_DISPLAY is not set";
}

int sayNoDisplay(const std::string& reason, std::FILE* err) {
    std::fprintf(err, "corvanta: no display to show the windows on: %s (corvanta --headless runs without one)\n",
                 reason.c_str());
    std::fflush(err);
    return 2;
}

DisplayOpening::DisplayOpening() { handlerBefore = qInstallMessageHandler(holdWhileOpening); }

DisplayOpening::~DisplayOpening() {
    if (!open_) opened();
}

void DisplayOpening::opened() {
    if (open_) return;
    open_ = true;
    qInstallMessageHandler(handlerBefore);
    std::vector<Held> messages;
    {
        std::lock_guard lock(heldLock);
        messages.swap(held);
    }
    for (const Held& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         message.category.isEmpty() ? nullptr : message.category.constData());
        if (handlerBefore != nullptr) handlerBefore(message.type, context, message.text);
    }
}

}  // namespace corvanta
