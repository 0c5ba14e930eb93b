// A unit window opening on a day of 100,000 logged lines: how long until
// they are all in, and the longest the window's thread went without an
// event meanwhile (a 1 ms timer's ticks). Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bin/corvanta_unit_window_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>

#include "ui/frm_document.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    corvanta::frmDocument window(5);
    window.show();
    std::deque<corvanta::TimedLine> lines;
    for (int i = 0; i < corvanta::frmDocument::kMaxUnitWindowLines; ++i)
        lines.push_back({"08/22/07 10:31:07 Tank 3 level 87% OK " + std::to_string(i), "2007-08-22T10:31:07+02:00"});
    QElapsedTimer total;
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.elapsed());
        gap.restart();
        if (!window.takingEarlierLines()) app.quit();
    });
    total.start();
    gap.start();
    tick.start(1);
    window.awaitEarlierLines();
    window.showEarlierLines(std::move(lines));
    app.exec();
    std::printf("unit window: %d earlier lines in %lld ms, longest gap of the window's thread %lld ms\n",
                corvanta::frmDocument::kMaxUnitWindowLines, static_cast<long long>(total.elapsed()),
                static_cast<long long>(longest));
    return 0;
}
