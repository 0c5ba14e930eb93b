#include "ui/frm_document.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "ui/layout_fonts.h"
#include "ui/twips.h"

namespace corvanta {

QFont documentFont() {
    static const QFont font = [] {
        QFont chosen = layoutFont(QStringLiteral("Courier New"), 9.75, false);
        // Where neither it nor its metric twin is installed, any fixed-pitch face.
        chosen.setStyleHint(QFont::TypeWriter);
        return chosen;
    }();
    return font;
}

frmDocument::frmDocument(int unit, QWidget* parent)
    : QWidget(parent), unit_(unit), text_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("frmDocument"));
    setWindowTitle(QStringLiteral("Form1"));
    text_->setObjectName(QStringLiteral("Text"));
    text_->setFont(documentFont());
    text_->setReadOnly(true);
    // Select and copy with the mouse and keyboard, but never type.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Nothing is ever undone; an undo history would only grow with every line.
    text_->setUndoRedoEnabled(false);
    if (isUnitWindow()) text_->setMaximumBlockCount(kMaxUnitWindowLines);
    placeTextBox();
}

frmDocument::~frmDocument() = default;

QSize frmDocument::sizeHint() const { return twipsSize(7500, 4500); }

QString frmDocument::text() const {
    QString plain = text_->toPlainText();
    plain.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return plain;
}

void frmDocument::setText(const QString& text) { text_->setPlainText(text); }

void frmDocument::appendLine(const std::string& line) {
    QTextCursor cursor = text_->textCursor();
    cursor.movePosition(QTextCursor::End);
    // One byte on the line is one character in the window.
    cursor.insertText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())) +
                      QLatin1String("\r\n"));
    text_->setTextCursor(cursor);
    QScrollBar* bar = text_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void frmDocument::scrollToLine(int line) {
    const QTextBlock block = text_->document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    text_->setTextCursor(cursor);
    text_->centerCursor();
}

void frmDocument::cut() {
    QTextCursor cursor = text_->textCursor();
    QGuiApplication::clipboard()->setText(cursor.selectedText().replace(QChar::ParagraphSeparator,
                                                                        QLatin1String("\r\n")));
    cursor.removeSelectedText();
    text_->setTextCursor(cursor);
}

void frmDocument::copy() {
    const QTextCursor cursor = text_->textCursor();
    QGuiApplication::clipboard()->setText(cursor.selectedText().replace(QChar::ParagraphSeparator,
                                                                        QLatin1String("\r\n")));
}

void frmDocument::paste() {
    QTextCursor cursor = text_->textCursor();
    // A clipboard without text pastes nothing, which still removes the selection.
    cursor.insertText(QGuiApplication::clipboard()->text());
    text_->setTextCursor(cursor);
}

void frmDocument::placeTextBox() {
    // The same pixel count left and right, and the box down to the bottom
    // edge: each margin rounded once, not the sum of two.
    const int margin = twipsToPixels(50);
    const int top = twipsToPixels(100);
    const int width = this->width() - 2 * margin;
    const int height = this->height() - top;
    // Too small a window keeps the box where it was.
    if (width <= 0 || height <= 0) return;
    text_->setGeometry(margin, top, width, height);
}

void frmDocument::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTextBox();
}

void frmDocument::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closeSteps_) {
        auto steps = std::move(closeSteps_);
        closeSteps_ = nullptr;
        steps(*this);
    }
}

}  // namespace corvanta
