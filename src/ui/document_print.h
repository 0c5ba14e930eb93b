#pragma once
// Printing a large document window: the pages are laid out and painted a few
// at a time between the event loop's other work, so the windows go on
// meanwhile; a progress dialog shows how far it is and its Cancel abandons the
// print. The text is printed as it is, in the window's fixed-pitch font, a
// line too long for the page going on in the next row; no page numbers or
// margins beyond the printer's own.
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <functional>
#include <memory>

#include "document/line_buffer.h"

class QPrinter;
#include <QProgressDialog>
class QTimer;
class QWidget;

namespace corvanta {

class DocumentPrint : public QObject {
    Q_OBJECT
public:
    // copies: each one a job of its own, begun by beginJob(copy), or with
    // intoOneFile all of them in the one job, each from a new page (a file
    // printer would write each job over the one before).
    DocumentPrint(QPrinter& printer, std::shared_ptr<const LineBuffer> text, int copies, bool intoOneFile,
                  std::function<void(int copy)> beginJob, QWidget* owner);
    ~DocumentPrint() override;

    void start();
    // The job under way is abandoned (see abandonJob); nothing more is printed.
    void cancel();
    QProgressDialog* progressDialog() const { return dialog_; }

signals:
    void ended(bool completed);

private:
    void slice();
    bool beginCopy();
    void printPage();
    void finish(bool completed);
    void abandonJob();

    QPrinter& printer_;
    std::shared_ptr<const LineBuffer> text_;
    const int copies_;
    const bool intoOneFile_;
    std::function<void(int)> beginJob_;
    QPointer<QProgressDialog> dialog_;
    QTimer* timer_;
    QPainter painter_;

    bool cancelled_ = false;
    int copy_ = 0;
    bool pageOpen_ = false;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    std::size_t lines_ = 0;
    int rowsPerPage_ = 1;
    std::size_t columns_ = 1;
    int rowHeight_ = 1;
    int ascent_ = 0;
};

}  // namespace corvanta
