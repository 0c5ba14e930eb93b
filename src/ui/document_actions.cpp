// The main window's File and Edit actions on its text windows.
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "monitor/unit_log.h"
#include "ui/frm_document.h"
#include "ui/mdimain.h"
#include "ui/operator_dialogs.h"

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
        text += QString::fromLatin1(bytes.constData() + start, i - start);
        text += QLatin1String("\r\n");
        if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The last line counts even without a line end.
    if (start < size) {
        text += QString::fromLatin1(bytes.constData() + start, size - start);
        text += QLatin1String("\r\n");
    }
    return text;
}

}  // namespace

const QStringList& Mdimain::openDialogFilters() {
    static const QStringList filters{QStringLiteral("All Files(*.*)"),
                                     QStringLiteral("Text Files(*.txt)"),
                                     QStringLiteral("Raw Files(*.raw)")};
    return filters;
}

QString Mdimain::openDialogInitialName() const {
    if (uiClock_ == nullptr) return QString::fromStdString(logFolder_.string());
    const auto folder = logFolder_ / dateText(uiClock_->now());
    return QString::fromStdString(folder.string());
}

frmDocument* Mdimain::openDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // Log lines are bytes as received: one character per byte.
    const QString text = linesWithCrLf(file.readAll());
    if (file.error() != QFileDevice::NoError) return nullptr;
    file.close();

    auto document = std::make_unique<frmDocument>();
    document->setWindowTitle(path);
    document->setText(text);
    return addChild(std::move(document));
}

void Mdimain::subOpen() {
    const auto chosen = dialogs_.chooseOpenFile(openDialogInitialName(), openDialogFilters());
    if (!chosen || chosen->isEmpty()) return;
    openDocument(*chosen);
}

QPrinter& Mdimain::printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

void Mdimain::SubPrint() {
    QPrinter& target = printer();
    const auto copies = dialogs_.choosePrinter(target);
    if (!copies) return;
    frmDocument* document = activeDocument();
    if (document == nullptr) {
        dialogs_.showMessage(QString::fromLatin1(kAppTitle),
                             QStringLiteral("There is nothing to print: no text window is open."));
        return;
    }
    printCopies(target, *copies, document->text());
}

void Mdimain::printText(const QString& text) {
    QPrinter& target = printer();
    const auto copies = dialogs_.choosePrinter(target);
    if (!copies) return;
    printCopies(target, *copies, text);
}

void Mdimain::printCopies(QPrinter& target, int copies, const QString& body) {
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

void Mdimain::subCut() {
    if (frmDocument* document = activeDocument()) document->cut();
}

void Mdimain::subCopy() {
    if (frmDocument* document = activeDocument()) document->copy();
}

void Mdimain::SubPaste() {
    if (frmDocument* document = activeDocument()) document->paste();
}

}  // namespace corvanta
