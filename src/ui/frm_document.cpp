#include "ui/frm_document.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QTextDocument>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "ui/background_job.h"
#include "ui/large_text_view.h"
#include "ui/layout_fonts.h"
#include "ui/twips.h"
#include "ui/unit_text.h"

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

frmDocument::frmDocument(std::shared_ptr<LineBuffer> text, QWidget* parent)
    : QWidget(parent), unit_(-1), large_(new LargeTextView(std::move(text), this)) {
    setObjectName(QStringLiteral("frmDocument"));
    setWindowTitle(QStringLiteral("Form1"));
    large_->setObjectName(QStringLiteral("Text"));
    large_->setFont(documentFont());
    large_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeTextBox();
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
    if (isUnitWindow()) {
        text_->setMaximumBlockCount(kMaxUnitWindowLines);
        text_->viewport()->installEventFilter(this);
    }
    placeTextBox();
}

frmDocument::~frmDocument() = default;

QSize frmDocument::sizeHint() const { return twipsSize(7500, 4500); }

QWidget* frmDocument::box() const { return text_ != nullptr ? static_cast<QWidget*>(text_) : large_; }

QString frmDocument::text() const {
    if (large_ != nullptr) {
        const std::string& bytes = large_->text().bytes();
        return unitText(bytes);
    }
    QString plain = text_->toPlainText();
    plain.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return plain;
}

void frmDocument::setText(const QString& text) {
    if (large_ != nullptr) {
        large_->replace(0, large_->text().size(), text.toLatin1().toStdString());
        large_->setSelection(0, 0);
        return;
    }
    text_->setPlainText(text);
}

namespace {

// The arrival time of a unit window's line, kept with its block.
class LineTime final : public QTextBlockUserData {
public:
    explicit LineTime(QString time) : time(std::move(time)) {}
    QString time;
};

// The time of a live line as the station stamps it: local, with its offset.
// Worked out once a second (on the windows' thread only): the local time's
// lookup and its text cost more than the line's own insertion.
QString nowStamp() {
    static qint64 second = -1;
    static QString stamp;
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    if (seconds == second) return stamp;
    second = seconds;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds);
    const int offset = now.offsetFromUtc() / 60;
    stamp = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
            QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    return stamp;
}

}  // namespace

QString frmDocument::lineTime(int line) const {
    if (text_ == nullptr) return {};
    const QTextBlock block = text_->document()->findBlockByNumber(line);
    const auto* time = block.isValid() ? static_cast<const LineTime*>(block.userData()) : nullptr;
    return time != nullptr ? time->time : QString();
}

void frmDocument::awaitEarlierLines() {
    if (text_ != nullptr) awaiting_ = true;
}

void frmDocument::showEarlierLines(std::deque<TimedLine> lines) {
    if (text_ == nullptr || !earlier_.empty()) return;
    earlier_ = std::move(lines);
    earlierAt_ = 0;
    if (earlier_.empty()) {
        awaiting_ = false;
        return;
    }
    awaiting_ = true;
    // Trimming to the bound would move the place they go; the bound holds
    // again once they are all in.
    text_->setMaximumBlockCount(0);
    insertEarlierStep();
}

// Puts the next earlier lines in above the lines that came since, in one
// edit: the view lays out once a step.
void frmDocument::insertEarlierStep() {
    QTextDocument* document = text_->document();
    const bool atEnd = text_->verticalScrollBar()->value() == text_->verticalScrollBar()->maximum();
    // The split of a block keeps its data with the part before the cursor:
    // the line that was at the place takes its time along by hand.
    const QTextBlock at = document->findBlockByNumber(earlierAt_);
    const auto* followingTime = static_cast<const LineTime*>(at.userData());
    const QString following = followingTime != nullptr ? followingTime->time : QString();
    const int count = static_cast<int>(std::min<std::size_t>(earlier_.size(), kEarlierLinesPerStep));
    QString text;
    for (int n = 0; n < count; ++n) text += unitText(earlier_[static_cast<std::size_t>(n)].text) + QLatin1String("\r\n");
    QTextCursor cursor(document);
    cursor.setPosition(at.position());
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    QTextBlock block = document->findBlockByNumber(earlierAt_);
    for (int n = 0; n < count && block.isValid(); ++n, block = block.next()) {
        const std::string& time = earlier_.front().time;
        block.setUserData(time.empty() ? nullptr : new LineTime(QString::fromStdString(time)));
        earlier_.pop_front();
    }
    if (block.isValid()) block.setUserData(following.isEmpty() ? nullptr : new LineTime(following));
    earlierAt_ += count;
    if (atEnd) text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
    if (!earlier_.empty()) {
        QTimer::singleShot(0, this, [this] { insertEarlierStep(); });
        return;
    }
    text_->setMaximumBlockCount(kMaxUnitWindowLines);
    awaiting_ = false;
}

bool frmDocument::eventFilter(QObject* watched, QEvent* event) {
    if (text_ != nullptr && watched == text_->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QTextBlock block = text_->cursorForPosition(help->pos()).block();
        const auto* time = static_cast<const LineTime*>(block.userData());
        if (time != nullptr) QToolTip::showText(help->globalPos(), QStringLiteral("Arrived ") + time->time, text_);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmDocument::appendLine(const std::string& line) {
    if (large_ != nullptr) {
        large_->replace(large_->text().size(), large_->text().size(), line + "\r\n");
        large_->ensureVisible(large_->text().size());
        return;
    }
    appendTimed(line, isUnitWindow() ? nowStamp() : QString());
}

void frmDocument::appendTimed(const std::string& line, const QString& time) {
    QTextCursor cursor = text_->textCursor();
    cursor.movePosition(QTextCursor::End);
    // One byte on the line is one character in the window.
    cursor.insertText(unitText(line) + QLatin1String("\r\n"));
    if (!time.isEmpty()) {
        QTextBlock block = cursor.block().previous();
        if (block.isValid()) block.setUserData(new LineTime(time));
    }
    text_->setTextCursor(cursor);
    QScrollBar* bar = text_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

namespace {

// Freeing the text of a large copy takes tens of milliseconds: when the
// clipboard lets it go (the mime data is deleted before the clipboard says it
// changed), the last reference to it is dropped on a thread of its own.
void releaseWhenReplaced(std::shared_ptr<QString> text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(clipboard, &QClipboard::changed, clipboard,
                                   [text = std::move(text), connection](QClipboard::Mode mode) mutable {
                                       if (mode != QClipboard::Clipboard || !text) return;
                                       QObject::disconnect(*connection);
                                       std::thread([held = std::move(text)]() mutable { held.reset(); }).detach();
                                   });
}

}  // namespace

// A large selection becomes clipboard text in the background; a cut removes
// it once the clipboard holds it, and only from the text it was taken from.
void frmDocument::copyLarge(bool thenRemove) {
    const std::size_t from = large_->selectionStart();
    const std::size_t to = large_->selectionEnd();
    const auto removeIfUnchanged = [view = QPointer<LargeTextView>(large_), from, to, version = large_->version(),
                                    thenRemove] {
        if (thenRemove && view && view->version() == version) view->replace(from, to, {});
    };
    if (to - from <= kLargeSelectionBytes) {
        const std::string_view bytes = std::string_view(large_->text().bytes()).substr(from, to - from);
        QGuiApplication::clipboard()->setText(unitText(bytes));
        removeIfUnchanged();
        return;
    }
    auto clip = std::make_shared<QString>();
    auto work = [text = large_->snapshot(), clip, from, to](JobProgress& progress) {
        constexpr std::size_t kPiece = 8 << 20;
        clip->reserve(static_cast<qsizetype>(to - from));
        for (std::size_t at = from; at < to && !progress.cancelled(); at += kPiece) {
            const std::size_t piece = std::min(kPiece, to - at);
            clip->append(QLatin1String(text->bytes().data() + at, static_cast<qsizetype>(piece)));
            progress.report(at + piece - from, to - from);
        }
    };
    new BackgroundJob(this, QStringLiteral("Copying to the clipboard..."), std::move(work), [clip, removeIfUnchanged] {
        // The mime data holds the string as it is: no copy of it is made here.
        auto* data = new QMimeData;
        data->setText(*clip);
        QGuiApplication::clipboard()->setMimeData(data);
        releaseWhenReplaced(clip);
        removeIfUnchanged();
    });
}

void frmDocument::scrollToLine(int line) {
    if (large_ != nullptr) {
        const LineBuffer& text = large_->text();
        const std::size_t index = std::min(static_cast<std::size_t>(std::max(0, line - 1)), text.lineCount() - 1);
        const std::size_t start = text.lineStart(index);
        large_->setSelection(start, start + text.lineLength(index));
        large_->ensureVisible(start);
        return;
    }
    const QTextBlock block = text_->document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    text_->setTextCursor(cursor);
    text_->centerCursor();
}

void frmDocument::cut() {
    if (large_ != nullptr) {
        copyLarge(true);
        return;
    }
    QTextCursor cursor = text_->textCursor();
    QGuiApplication::clipboard()->setText(cursor.selectedText().replace(QChar::ParagraphSeparator,
                                                                        QLatin1String("\r\n")));
    cursor.removeSelectedText();
    text_->setTextCursor(cursor);
}

void frmDocument::copy() {
    if (large_ != nullptr) {
        copyLarge(false);
        return;
    }
    const QTextCursor cursor = text_->textCursor();
    QGuiApplication::clipboard()->setText(cursor.selectedText().replace(QChar::ParagraphSeparator,
                                                                        QLatin1String("\r\n")));
}

void frmDocument::paste() {
    if (large_ != nullptr) {
        large_->replace(large_->selectionStart(), large_->selectionEnd(),
                        QGuiApplication::clipboard()->text().toLatin1().toStdString());
        large_->ensureVisible(large_->selectionEnd());
        return;
    }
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
    box()->setGeometry(margin, top, width, height);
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
