#include "ui/document_actions.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "document/line_buffer.h"
#include "monitor/unit_log.h"
#include "ui/background_job.h"
#include "ui/document_print.h"
#include "ui/frm_document.h"
#include "ui/large_text_view.h"
#include "ui/operator_dialogs.h"
#include "ui/unit_text.h"
#include "ui/window_context.h"

namespace corvanta {

namespace {

// The resolution that a QTextDocument lays out in before print() scales it.
constexpr int kLayoutDpi = 96;

// A line ends at CR, at CR LF, or (in files written on this platform) at LF.
// Every line of the result ends with CR LF, as the text windows hold it.
QString linesWithCrLf(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() + bytes.size() / 16);
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        text += unitText(std::string_view(bytes.constData() + start, static_cast<std::size_t>(i - start)));
        text += QLatin1String("\r\n");
        if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The last line counts even without a line end.
    if (start < size) {
        text += unitText(std::string_view(bytes.constData() + start, static_cast<std::size_t>(size - start)));
        text += QLatin1String("\r\n");
    }
    return text;
}

}  // namespace

const QStringList& DocumentActions::openDialogFilters() {
    static const QStringList filters{QStringLiteral("All Files(*.*)"),
                                     QStringLiteral("Text Files(*.txt)"),
                                     QStringLiteral("Raw Files(*.raw)")};
    return filters;
}

DocumentActions::DocumentActions(QWidget& owner, Workspace& workspace, const StationViews& views,
                                 OperatorDialogs& dialogs)
    : QObject(&owner), owner_(owner), workspace_(workspace), views_(views), dialogs_(dialogs) {}

DocumentActions::~DocumentActions() = default;

QString DocumentActions::openDialogInitialName() const {
    const SystemClock* clock = views_.uiClock();
    if (clock == nullptr) return QString::fromStdString(views_.logFolder().string());
    const auto folder = views_.logFolder() / dateText(clock->now());
    return QString::fromStdString(folder.string());
}

void DocumentActions::openLarge(const QString& path, qint64 size, std::function<void(frmDocument&)> opened) {
    auto read = std::make_shared<std::shared_ptr<LineBuffer>>();
    auto work = [path, size, read](JobProgress& progress) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        LineReader reader(static_cast<std::size_t>(size));
        constexpr qint64 kPiece = 4 << 20;
        QByteArray piece(kPiece, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            if (progress.cancelled()) return;
            const qint64 got = file.read(piece.data(), kPiece);
            if (got < 0) return;
            if (got == 0) break;
            reader.feed(std::string_view(piece.constData(), static_cast<std::size_t>(got)));
            done += got;
            progress.report(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(std::max(size, done)));
        }
        *read = std::make_shared<LineBuffer>(reader.finish());
    };
    new BackgroundJob(&owner_, QStringLiteral("Opening ") + path + QStringLiteral("..."), std::move(work),
                      [this, path, read, opened = std::move(opened)] {
                          if (!*read) return;
                          auto document = std::make_unique<frmDocument>(std::move(*read));
                          document->setWindowTitle(path);
                          frmDocument* window = workspace_.addChild(std::move(document));
                          if (window != nullptr && opened) opened(*window);
                      });
}

frmDocument* DocumentActions::open(const QString& path, std::function<void(frmDocument&)> opened) {
    const QFileInfo info(path);
    if (info.isFile() && info.size() > frmDocument::kLargeDocumentBytes) {
        openLarge(path, info.size(), std::move(opened));
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // Log lines are bytes as received: one character per byte.
    const QString text = linesWithCrLf(file.readAll());
    if (file.error() != QFileDevice::NoError) return nullptr;
    file.close();

    auto document = std::make_unique<frmDocument>();
    document->setWindowTitle(path);
    document->setText(text);
    frmDocument* window = workspace_.addChild(std::move(document));
    if (window != nullptr && opened) opened(*window);
    return window;
}

void DocumentActions::subOpen() {
    const auto chosen = dialogs_.chooseOpenFile(openDialogInitialName(), openDialogFilters());
    if (!chosen || chosen->isEmpty()) return;
    open(*chosen);
}

QPrinter& DocumentActions::printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

std::optional<int> DocumentActions::choosePrintCopies() {
    if (printing_) {
        // The printer is in use; a second dialog would change it mid-print.
        dialogs_.showMessage(QString::fromLatin1(kAppTitle), QStringLiteral("A print is still under way."));
        return std::nullopt;
    }
    return dialogs_.choosePrinter(printer());
}

void DocumentActions::SubPrint() {
    const auto copies = choosePrintCopies();
    if (!copies) return;
    QPrinter& target = printer();
    frmDocument* document = workspace_.activeDocument();
    if (document == nullptr) {
        dialogs_.showMessage(QString::fromLatin1(kAppTitle),
                             QStringLiteral("There is nothing to print: no text window is open."));
        return;
    }
    if (document->isLarge()) {
        printInBackground(target, *copies, document->largeView()->snapshot());
        return;
    }
    printCopies(target, *copies, document->text());
}

void DocumentActions::printPlainText(const QString& text) {
    if (const auto copies = choosePrintCopies()) printCopies(printer(), *copies, text);
}

void DocumentActions::printInBackground(QPrinter& target, int copies, std::shared_ptr<const LineBuffer> text) {
    // Laid out and printed on a thread of its own.
    target.setCopyCount(1);
    const bool intoOneFile = !target.outputFileName().isEmpty();
    // Each job is begun where the dialogs live; the print waits for it. The
    // main window, these actions and their printer last until the process
    // ends (main() ends it at once), so the print thread may hold on to them.
    auto beginJob = [this, &target](int copy) {
        QMetaObject::invokeMethod(this, [this, &target, copy] { dialogs_.beginPrintJob(target, copy); },
                                  Qt::BlockingQueuedConnection);
    };
    auto work = [&target, text = std::move(text), copies, intoOneFile, beginJob](JobProgress& progress) {
        printText(target, *text, copies, intoOneFile, beginJob, progress);
    };
    printing_ = new BackgroundJob(&owner_, QStringLiteral("Printing..."), std::move(work), nullptr);
}

void DocumentActions::printCopies(QPrinter& target, int copies, const QString& body) {
    if (body.count(QLatin1Char('\n')) + 1 > frmDocument::kPrintAtOnceLines) {
        LineReader reader;
        reader.feed(body.toLatin1().toStdString());
        printInBackground(target, copies, std::make_shared<LineBuffer>(reader.finish()));
        return;
    }
    QTextDocument page;
    page.setDefaultFont(documentFont());
    // A document with a page size of its own is printed as it is laid out;
    // without one Qt adds margins and a page number of its own.
    page.setPageSize(target.pageLayout().paintRectPixels(kLayoutDpi).size());
    const QString text = body + QLatin1String("\r\n");
    if (!target.outputFileName().isEmpty()) {
        // Printed to a file, a job per copy would write each copy over the
        // one before: the file holds them all, each from a new page.
        QTextCursor cursor(&page);
        QList<int> copyStarts;
        for (int copy = 1; copy <= copies; ++copy) {
            copyStarts.append(cursor.blockNumber());
            cursor.insertText(text);
        }
        QTextBlockFormat newPage;
        newPage.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        for (int start : copyStarts.mid(1)) QTextCursor(page.findBlockByNumber(start)).mergeBlockFormat(newPage);
        target.setCopyCount(1);
        dialogs_.beginPrintJob(target, 1);
        page.print(&target);
        return;
    }
    page.setPlainText(text);
    for (int copy = 1; copy <= copies; ++copy) {
        // Each copy is a job of its own; left at the dialog's count, every
        // job would print that many copies again.
        target.setCopyCount(1);
        dialogs_.beginPrintJob(target, copy);
        page.print(&target);
    }
}

void DocumentActions::subCut() {
    if (frmDocument* document = workspace_.activeDocument()) document->cut();
}

void DocumentActions::subCopy() {
    if (frmDocument* document = workspace_.activeDocument()) document->copy();
}

void DocumentActions::SubPaste() {
    if (frmDocument* document = workspace_.activeDocument()) document->paste();
}

}  // namespace corvanta
