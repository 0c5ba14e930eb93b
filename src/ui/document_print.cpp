#include "ui/document_print.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/frm_document.h"
#include "ui/large_text_view.h"

namespace corvanta {

namespace {
// The event loop gets its turn at least this often. The pause between two
// turns of printing is not zero: a zero timer that re-arms itself can run
// twice before the timers that were waiting get theirs.
constexpr int kSliceMs = 20;
constexpr int kPauseMs = 1;
constexpr int kScale = 1000;
constexpr int kShowAfterMs = 500;
}  // namespace

DocumentPrint::DocumentPrint(QPrinter& printer, std::shared_ptr<const LineBuffer> text, int copies, bool intoOneFile,
                             std::function<void(int)> beginJob, QWidget* owner)
    : QObject(owner),
      printer_(printer),
      text_(std::move(text)),
      copies_(copies),
      intoOneFile_(intoOneFile),
      beginJob_(std::move(beginJob)),
      dialog_(new QProgressDialog(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, kScale, owner)),
      timer_(new QTimer(this)) {
    dialog_->setObjectName(QStringLiteral("progress"));
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(kShowAfterMs);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    connect(dialog_, &QProgressDialog::canceled, this, &DocumentPrint::cancel);
    timer_->setInterval(kPauseMs);
    connect(timer_, &QTimer::timeout, this, &DocumentPrint::slice);
    // The whole text followed by a line end: a text that ends with its line
    // end has nothing on its last line, which would be a blank row.
    lines_ = text_->lineCount();
    if (lines_ > 1 && text_->lineLength(lines_ - 1) == 0) --lines_;
}

DocumentPrint::~DocumentPrint() {
    abandonJob();
    if (dialog_) dialog_->deleteLater();
    releaseElsewhere(std::move(text_));
}

void DocumentPrint::start() { timer_->start(); }

// Qt's PDF and CUPS engines cannot abort a job: ending it puts out the pages
// laid out so far. A file printed into is removed again, so no half print is
// left that looks like a whole one.
void DocumentPrint::abandonJob() {
    if (!painter_.isActive()) return;
    const bool aborted = printer_.abort();
    painter_.end();
    const QString file = printer_.outputFileName();
    if (!aborted && !file.isEmpty()) QFile::remove(file);
}

// Takes effect at the next step of the print, which may be the one asking.
void DocumentPrint::cancel() { cancelled_ = true; }

bool DocumentPrint::beginCopy() {
    ++copy_;
    line_ = 0;
    column_ = 0;
    if (intoOneFile_ && copy_ > 1) {
        // Each copy from a new page of the one file.
        pageOpen_ = false;
        return printer_.newPage();
    }
    beginJob_(copy_);
    if (!painter_.begin(&printer_)) return false;
    pageOpen_ = false;
    const QFont font = documentFont();
    painter_.setFont(font);
    const QFontMetricsF metrics(font, &printer_);
    const QRectF page = printer_.pageLayout().paintRectPixels(printer_.resolution());
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
    rowsPerPage_ = std::max(1, static_cast<int>(page.height()) / rowHeight_);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    columns_ = static_cast<std::size_t>(std::max(1.0, std::floor(page.width() / advance)));
    return true;
}

void DocumentPrint::printPage() {
    if (pageOpen_) printer_.newPage();
    pageOpen_ = true;
    for (int row = 0; row < rowsPerPage_ && line_ < lines_; ++row) {
        const std::string_view bytes = text_->line(line_);
        const std::string_view piece = column_ < bytes.size() ? bytes.substr(column_, columns_) : std::string_view();
        painter_.drawText(0, row * rowHeight_ + ascent_,
                          QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size())));
        column_ += columns_;
        if (column_ >= bytes.size()) {
            ++line_;
            column_ = 0;
        }
    }
}

void DocumentPrint::slice() {
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < kSliceMs) {
        if (cancelled_) {
            abandonJob();
            finish(false);
            return;
        }
        if (copy_ == 0 || line_ >= lines_) {
            if (copy_ > 0 && !intoOneFile_) painter_.end();
            if (copy_ == copies_) {
                if (painter_.isActive()) painter_.end();
                finish(true);
                return;
            }
            if (!beginCopy()) {
                finish(false);
                return;
            }
        }
        printPage();
    }
    if (dialog_ && lines_ > 0) {
        const double done = (copy_ - 1 + static_cast<double>(line_) / static_cast<double>(lines_)) / copies_;
        dialog_->setValue(static_cast<int>(done * kScale));
    }
}

void DocumentPrint::finish(bool completed) {
    timer_->stop();
    if (dialog_) dialog_->hide();
    emit ended(completed);
    deleteLater();
}

}  // namespace corvanta
