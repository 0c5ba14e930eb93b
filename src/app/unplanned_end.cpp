#include "app/unplanned_end.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "platform/line_engine.h"

namespace corvanta {

namespace {

// Long enough for a journal line on a slow disk; short enough that a program
// going down is not held up noticeably when the engine itself is stuck.
constexpr std::chrono::seconds kWithin{3};
// Bounds the remembered warning: it only goes into one journal line.
constexpr std::size_t kMostSaid = 300;

std::atomic<LineEngine*> watched{nullptr};
std::mutex saidLock;
std::string lastSaid;
QtMessageHandler qtHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;

// At most kMostSaid bytes on one line, never cutting a UTF-8 character.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    if (text.size() <= kMostSaid) return text;
    std::size_t end = kMostSaid;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

void writeEnd(const std::string& reason) {
    // Once, whichever of the ends comes first (a qFatal's abort, exit's handlers).
    if (LineEngine* engine = watched.exchange(nullptr)) engine->endJournalNow(reason, kWithin);
}

std::string lastWarning() {
    std::lock_guard guard(saidLock);
    return lastSaid.empty() ? std::string() : "; last warning: " + lastSaid;
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        writeEnd("fatal error: " + oneLine(text.toStdString()));
    } else if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard guard(saidLock);
        lastSaid = oneLine(text.toStdString());
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

void onExit() { writeEnd("fatal error: the program was ended from within a library (exit)" + lastWarning()); }

void onTerminate() {
    std::string what = "an exception nobody caught";
    if (const std::exception_ptr caught = std::current_exception()) {
        try {
            std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            what += ": " + oneLine(e.what());
        } catch (...) {
        }
    }
    writeEnd("fatal error: " + what);
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void journalUnplannedEnds(LineEngine* engine) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        qtHandler = qInstallMessageHandler(onQtMessage);
        previousTerminate = std::set_terminate(onTerminate);
        // Registered once the program's own statics are made, so that it
        // runs before they are taken down.
        std::atexit(onExit);
    });
    watched = engine;
}

}  // namespace corvanta
