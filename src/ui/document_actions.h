#pragma once
// DocumentActions: File and Edit on the main window's text windows: open a
// file into a new window (a large one read on a thread of its own), print the
// active window or a text, and cut, copy and paste on the active window.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace corvanta {

class BackgroundJob;
class LineBuffer;
class OperatorDialogs;
class StationViews;
class Workspace;
class frmDocument;

class DocumentActions : public QObject {
    Q_OBJECT
public:
    // owner: the window the progress dialogs go over, and these actions' parent.
    DocumentActions(QWidget& owner, Workspace& workspace, const StationViews& views, OperatorDialogs& dialogs);
    ~DocumentActions() override;

    // A new document window holding the file's text; nullptr when the file
    // cannot be read. A file larger than frmDocument::kLargeDocumentBytes is
    // read in the background, with a progress dialog that can cancel it, and
    // its window opens when it has been read: nullptr here too. opened is
    // called with the window once it is open, whichever way it was read.
    frmDocument* open(const QString& path, std::function<void(frmDocument&)> opened = {});
    // Log folder and day folder of today, the open dialog's initial name.
    QString openDialogInitialName() const;
    static const QStringList& openDialogFilters();
    // The printer of File > Print, made on first use (finding printers can be slow).
    QPrinter& printer();
    // The printer dialog, then text printed as the text windows are.
    void printPlainText(const QString& text);

    // The menu items, by their documented names (hence SubPrint beside subCut).
    void subOpen();
    void SubPrint();
    void subCut();
    void subCopy();
    void SubPaste();

private:
    void openLarge(const QString& path, qint64 size, std::function<void(frmDocument&)> opened);
    // The printer dialog's copies; none while a print is under way or when cancelled.
    std::optional<int> choosePrintCopies();
    void printCopies(QPrinter& target, int copies, const QString& text);
    void printInBackground(QPrinter& target, int copies, std::shared_ptr<const LineBuffer> text);

    QWidget& owner_;
    Workspace& workspace_;
    const StationViews& views_;
    OperatorDialogs& dialogs_;
    std::unique_ptr<QPrinter> printer_;
    // The print under way on a thread of its own, for a long text.
    QPointer<BackgroundJob> printing_;
};

}  // namespace corvanta
