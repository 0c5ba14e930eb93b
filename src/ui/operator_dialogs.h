#pragma once
// The modal exchanges with the operator: message boxes, the open dialog and
// the printer dialog. The windows ask through this interface so that tests
// can answer in place of an operator.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFileDialog;
class QPrinter;
class QWidget;

namespace corvanta {

class OperatorDialogs {
public:
    virtual ~OperatorDialogs() = default;
    // A box with one OK button (the default) and no icon.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // A question with Yes (the default) and No, with or without the question
    // mark; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text, bool questionIcon) = 0;
    // The open dialog; nullopt when cancelled. filters in Qt's form
    // ("Name (pattern)"), the first one selected.
    virtual std::optional<QString> chooseOpenFile(const QString& initialName,
                                                  const QStringList& filters) = 0;
    // The printer dialog on printer; the number of copies, or nullopt when cancelled.
    virtual std::optional<int> choosePrinter(QPrinter& printer) = 0;
    // Called before each print job; a job is one copy.
    virtual void beginPrintJob(QPrinter& printer, int copy) { (void)printer, (void)copy; }
};

// The open dialog as File > Open shows it, not yet shown.
std::unique_ptr<QFileDialog> makeOpenDialog(QWidget* parent, const QString& initialName, const QStringList& filters);

// The real dialogs, modal over parent.
class QtOperatorDialogs : public OperatorDialogs {
public:
    explicit QtOperatorDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void showMessage(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text, bool questionIcon) override;
    std::optional<QString> chooseOpenFile(const QString& initialName,
                                          const QStringList& filters) override;
    std::optional<int> choosePrinter(QPrinter& printer) override;

    // The window a box goes over.
    QWidget* owner() const;

private:
    QWidget* parent_;
};

}  // namespace corvanta
