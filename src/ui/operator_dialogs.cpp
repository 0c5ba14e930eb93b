#include "ui/operator_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

namespace corvanta {

namespace {

// Qt's own open dialog sizes its columns for short names and dates in its
// own words; a log folder's sizes, types and times come out cut. Once the
// folder is read, each column takes the width of what it shows, the folder
// list the width of its places, and the dialog grows to show them (up to the
// screen's width).
void fitOpenDialog(QFileDialog& dialog) {
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (files == nullptr || model == nullptr) return;  // the desktop's own dialog
    QHeaderView* header = files->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, files, places, splitter] {
        const QAbstractItemView* view = files;
        int wanted = 0;
        for (int column = 0; column < files->header()->count(); ++column) {
            if (files->isColumnHidden(column)) continue;
            wanted += qMax(files->header()->sectionSizeHint(column), view->sizeHintForColumn(column));
        }
        int grow = qMax(0, wanted - files->viewport()->width());
        if (places != nullptr && splitter != nullptr && splitter->count() == 2) {
            const int placesWanted = places->sizeHintForColumn(0) + places->frameWidth() * 2 +
                                     (places->verticalScrollBar()->isVisible() ? places->verticalScrollBar()->width() : 0);
            const int placesGrow = qMax(0, placesWanted - places->width());
            if (placesGrow > 0) {
                const QList<int> sizes = splitter->sizes();
                splitter->setSizes({sizes[0] + placesGrow, sizes[1]});
                grow += placesGrow;
            }
        }
        if (grow == 0) return;
        const QScreen* screen = dialog.screen();
        const int widest = screen != nullptr ? screen->availableGeometry().width() : dialog.width() + grow;
        dialog.resize(qMin(dialog.width() + grow, qMax(widest, dialog.width())), dialog.height());
    });
}

}  // namespace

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

std::unique_ptr<QFileDialog> makeOpenDialog(QWidget* parent, const QString& initialName, const QStringList& filters) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    if (!filters.isEmpty()) dialog->selectNameFilter(filters.first());
    // The initial name is the day folder of the logs: open the dialog inside it.
    const QFileInfo initial(initialName);
    if (initial.isDir()) {
        dialog->setDirectory(initialName);
    } else {
        dialog->setDirectory(initial.absolutePath());
        dialog->selectFile(initial.fileName());
    }
    fitOpenDialog(*dialog);
    return dialog;
}

std::optional<QString> QtOperatorDialogs::chooseOpenFile(const QString& initialName,
                                                         const QStringList& filters) {
    const std::unique_ptr<QFileDialog> dialog = makeOpenDialog(parent_, initialName, filters);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return dialog->selectedFiles().first();
}

std::optional<int> QtOperatorDialogs::choosePrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return printer.copyCount();
}

}  // namespace corvanta
