// A document of 1,000,000 lines (100 MB) opened, scrolled to its end, selected
// whole, copied, printed to a PDF file and closed in the station's main
// window: for each step the time it took, the longest the event loop went
// without running a 5 ms heartbeat timer, and the resident memory. Run on the
// offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bin/corvanta_document_bench [lines]
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include <sys/resource.h>

#include "../../tests/ui/station_fixture.h"
#include "ui/document_actions.h"
#include "ui/frm_document.h"
#include "ui/large_text_view.h"

using namespace corvanta;
using namespace corvanta::testing;

namespace {

// The longest time between two runs of a 5 ms timer on the UI thread.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.nsecsElapsed() / 1e6);
            since_.start();
        });
        timer_.start(5);
    }
    void reset() {
        longest_ = 0;
        since_.start();
    }
    double longestMs() {
        // A step that is still blocking counts up to now.
        return std::max(longest_, since_.nsecsElapsed() / 1e6);
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1e3;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void settle(int ms) {
    runUntil([] { return false; }, ms);
}

// Runs step, then the event loop until done; prints the figures.
void measure(Heartbeat& beat, const char* name, const std::function<void()>& step, const std::function<bool()>& done,
             int timeoutMs = 600000) {
    settle(100);
    beat.reset();
    QElapsedTimer took;
    took.start();
    step();
    const bool finished = runUntil(done, timeoutMs);
    const double ms = took.nsecsElapsed() / 1e6;
    settle(100);  // whatever the step left for the event loop
    std::printf("%-28s %9.0f ms  longest UI gap %7.1f ms  resident %6.0f MB  peak %6.0f MB%s\n", name, ms,
                beat.longestMs(), residentMb(), peakMb(), finished ? "" : "  (timed out)");
    std::fflush(stdout);
}

bool noProgressDialog(Mdimain& main) { return main.findChildren<QProgressDialog*>("progress").isEmpty(); }

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    StationFixture f;
    f.startAndConfirm();
    f.main.resize(1280, 900);
    f.main.show();
    settle(300);

    // Lines of 98 characters and CR LF: 100 bytes a line.
    const QString path = f.logRoot.path() + "/large.txt";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        QByteArray line(98, 'x');
        for (int i = 0; i < lines; ++i) {
            const QByteArray head = "08-22-2007 12:00:00 line " + QByteArray::number(i).rightJustified(7, '0') + " ";
            line.replace(0, head.size(), head);
            file.write(line + "\r\n");
        }
    }
    std::printf("%d lines, %.0f MB; resident before opening %.0f MB\n", lines,
                static_cast<double>(QFile(path).size()) / 1e6, residentMb());

    Heartbeat beat;
    frmDocument* doc = nullptr;
    measure(beat, "open", [&] { f.main.documentActions().open(path); },
            [&] { return (doc = f.main.activeDocument()) != nullptr; });
    if (doc == nullptr || !doc->isLarge()) return 1;
    LargeTextView* view = doc->largeView();
    auto key = [view](int code) {
        return [view, code] {
            QKeyEvent press(QEvent::KeyPress, code, Qt::ControlModifier);
            QCoreApplication::sendEvent(view, &press);
        };
    };
    measure(beat, "scroll to the end", key(Qt::Key_End), [] { return true; });
    measure(beat, "select all", key(Qt::Key_A), [] { return true; });
    QGuiApplication::clipboard()->setText(QString());
    measure(beat, "copy", [&] { f.main.findChild<QAction*>("subCopy")->trigger(); },
            [&] { return noProgressDialog(f.main) && !QGuiApplication::clipboard()->text().isEmpty(); });
    std::printf("clipboard holds %lld characters\n", static_cast<long long>(QGuiApplication::clipboard()->text().size()));
    measure(beat, "clipboard emptied", [] { QGuiApplication::clipboard()->setText(QStringLiteral("-")); },
            [] { return true; });

    f.dialogs.printCopies = 1;
    f.dialogs.printFile = f.logRoot.path() + "/print.pdf";
    if (!app.arguments().contains(QStringLiteral("--no-print"))) {
        measure(beat, "print to a PDF file", [&] { f.main.findChild<QAction*>("SubPrint")->trigger(); },
                [&] { return noProgressDialog(f.main); });
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {f.dialogs.printFile});
        pdfinfo.waitForFinished(60000);
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                               .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
        std::printf("printed %s pages, %.0f MB of PDF\n", qPrintable(pages.captured(1)),
                    static_cast<double>(QFile(f.dialogs.printFile).size()) / 1e6);
    }
    measure(beat, "close", [&] { f.main.mdiArea()->closeAllSubWindows(); },
            [&] { return f.main.documents().isEmpty(); });

    // The largest file that still opens at once into a text box.
    const QString small = f.logRoot.path() + "/small.txt";
    {
        QFile file(small);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        QByteArray line(48, 'x');
        while (file.size() + 50 <= frmDocument::kLargeDocumentBytes) file.write(line + "\r\n");
    }
    std::printf("a file of %lld bytes, opened into a text box:\n", static_cast<long long>(QFile(small).size()));
    measure(beat, "open", [&] { f.main.documentActions().open(small); }, [] { return true; });
    doc = f.main.activeDocument();
    if (doc == nullptr || doc->isLarge()) return 1;
    measure(beat, "select all and copy", [&] {
        doc->textBox()->selectAll();
        f.main.documentActions().subCopy();
    }, [] { return true; });
    measure(beat, "print", [&] { f.main.findChild<QAction*>("SubPrint")->trigger(); },
            [&] { return noProgressDialog(f.main); });
    measure(beat, "close", [&] { f.main.mdiArea()->closeAllSubWindows(); },
            [&] { return f.main.documents().isEmpty(); });

    // The longest text box that is still printed in one go.
    const QString shortest = f.logRoot.path() + "/short.txt";
    {
        QFile file(shortest);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        // The box's last line is the empty one after the last line end.
        for (int i = 1; i < frmDocument::kPrintAtOnceLines; ++i) file.write(QByteArray(98, 'x') + "\r\n");
    }
    f.main.documentActions().open(shortest);
    std::printf("%d lines of 98 characters in a text box:\n", frmDocument::kPrintAtOnceLines - 1);
    measure(beat, "print", [&] { f.main.findChild<QAction*>("SubPrint")->trigger(); },
            [&] { return noProgressDialog(f.main); });
    for (const QString& message : f.dialogs.messages) std::printf("said: %s\n", qPrintable(message));
    return 0;
}
