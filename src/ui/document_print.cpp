#include "ui/document_print.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "ui/background_job.h"
#include "ui/frm_document.h"
#include "ui/unit_text.h"

namespace corvanta {

namespace {

// The rows of a page: how many, how wide and how far apart.
struct PageRows {
    int count = 1;
    std::size_t columns = 1;
    qreal height = 1;
    qreal ascent = 0;
};

PageRows pageRows(QPrinter& printer, const QFont& font) {
    const QFontMetricsF metrics(font, &printer);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    PageRows rows;
    rows.height = std::max<qreal>(1, std::ceil(metrics.lineSpacing()));
    rows.ascent = std::ceil(metrics.ascent());
    rows.count = std::max(1, static_cast<int>(page.height() / rows.height));
    rows.columns = static_cast<std::size_t>(std::max<qreal>(1, std::floor(page.width() / metrics.horizontalAdvance(QLatin1Char('M')))));
    return rows;
}

// Qt's PDF and CUPS engines cannot abort a job: ending it puts out the pages
// laid out so far. A file printed into is removed again, so no half print is
// left that looks like a whole one.
void abandon(QPrinter& printer, QPainter& painter) {
    if (!painter.isActive()) return;
    const bool aborted = printer.abort();
    painter.end();
    const QString file = printer.outputFileName();
    if (!aborted && !file.isEmpty()) QFile::remove(file);
}

}  // namespace

bool printText(QPrinter& printer, const LineBuffer& text, int copies, bool intoOneFile,
               const std::function<void(int)>& beginJob, JobProgress& progress) {
    // The whole text followed by a line end: a text that ends with its line
    // end has nothing on its last line, which would be a blank row.
    std::size_t lines = text.lineCount();
    if (lines > 1 && text.lineLength(lines - 1) == 0) --lines;
    const QFont font = documentFont();
    QPainter painter;
    PageRows rows;
    for (int copy = 1; copy <= copies; ++copy) {
        if (copy == 1 || !intoOneFile) {
            beginJob(copy);
            if (progress.cancelled() || !painter.begin(&printer)) return false;
            painter.setFont(font);
            rows = pageRows(printer, font);
        } else if (!printer.newPage()) {
            abandon(printer, painter);
            return false;
        }
        std::size_t line = 0;
        std::size_t column = 0;
        for (bool firstPage = true; line < lines; firstPage = false) {
            if (progress.cancelled()) {
                abandon(printer, painter);
                return false;
            }
            if (!firstPage) printer.newPage();
            for (int row = 0; row < rows.count && line < lines; ++row) {
                const std::string_view bytes = text.line(line);
                const std::string_view piece = column < bytes.size() ? bytes.substr(column, rows.columns) : std::string_view();
                painter.drawText(QPointF(0, row * rows.height + rows.ascent),
                                 unitText(piece));
                column += rows.columns;
                if (column >= bytes.size()) {
                    ++line;
                    column = 0;
                }
            }
            progress.report(static_cast<std::uint64_t>(copy - 1) * lines + line, static_cast<std::uint64_t>(copies) * lines);
        }
        if (!intoOneFile || copy == copies) painter.end();
    }
    return true;
}

}  // namespace corvanta
