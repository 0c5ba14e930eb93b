#include "ui/operator_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace corvanta {

QWidget* QtOperatorDialogs::owner() const {
    // Over the window the operator is working in: at start-up and after
    // "&Setting Baudrate" that is the settings dialog, while the main window
    // is hidden and a box over it would stand alone.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (parent_ == nullptr || parent_->isVisible()) return parent_;
    for (QWidget* child : parent_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible()) return child;
    }
    return parent_;
}

void QtOperatorDialogs::showMessage(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner());
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool QtOperatorDialogs::askYesNo(const QString& title, const QString& text, bool questionIcon) {
    QMessageBox box(questionIcon ? QMessageBox::Question : QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                    owner());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtOperatorDialogs::chooseOpenFile(const QString& initialName,
                                                         const QStringList& filters) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    // The initial name is the day folder of the logs: open the dialog inside it.
    const QFileInfo initial(initialName);
    if (initial.isDir()) {
        dialog.setDirectory(initialName);
    } else {
        dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<int> QtOperatorDialogs::choosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return printer.copyCount();
}

}  // namespace corvanta
