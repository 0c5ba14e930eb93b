// The History window's figures on an archive made by bench/history_bench.py:
// time to the first row, time to the end, the longest the window's thread
// went without an event, and the process's peak memory. Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/corvanta_history_window_bench LOGFOLDER TEXT FROM TO
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include <sys/resource.h>

#include "ui/frm_history.h"
#include "ui/history_views.h"

using namespace corvanta;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LOGFOLDER TEXT FROM TO\n", argv[0]);
        return 2;
    }
    frmHistory window{std::filesystem::path(argv[1])};
    window.show();
    window.text()->setText(QString::fromUtf8(argv[2]));
    window.fromDay()->setDate(QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate));
    window.toDay()->setDate(QDate::fromString(QString::fromLatin1(argv[4]), Qt::ISODate));
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    double firstRowMs = -1;
    double longestGapMs = 0;
    qint64 lastTick = 0;
    // A 1 ms timer: the gaps between its ticks are how long the window's
    // thread was busy with something else.
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapMs = std::max(longestGapMs, (now - lastTick) / 1e6);
        if ((now - lastTick) / 1e6 > 20 && qEnvironmentVariableIsSet("HISTORY_BENCH_GAPS"))
            std::fprintf(stderr, "gap of %.1f ms ending at %.0f ms, %d rows in the table\n", (now - lastTick) / 1e6,
                         now / 1e6, window.results().rowCount());
        lastTick = now;
        if (firstRowMs < 0 && window.results().rowCount() > 0) firstRowMs = now / 1e6;
        if (!window.isRunning()) app.quit();
    });
    clock.start();
    if (!window.startSearch()) {
        std::fprintf(stderr, "the search did not start\n");
        return 2;
    }
    tick.start();
    app.exec();
    const double totalMs = clock.nsecsElapsed() / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window: %.0f ms to the end, first row after %.0f ms, %d rows kept (%s), "
                "longest gap of the window's thread %.1f ms, peak RSS %ld MB\n",
                totalMs, firstRowMs, window.results().rowCount(), qPrintable(window.countLabel()->text()),
                longestGapMs, usage.ru_maxrss / 1024);
    return 0;
}
