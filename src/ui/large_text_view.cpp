/*
 * A scrolling text box over a shared LineBuffer that paints only the rows in view, keeps a
 * byte-offset selection as an anchor and a caret, and edits through replace. Mouse and key
 * handlers turn points and keys into offsets. Those offsets pass through snap and moveCaret, which
 * scrolls with ensureVisible and repaints. updateScrollBars sets the ranges from the line count
 * and longest line, and must run after each edit or resize. The text is copied before an edit
 * while snapshot holders still share it, and the last reference is dropped on another thread.
 */
#include "ui/large_text_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <thread>

#include "ui/unit_text.h"

namespace corvanta {

namespace {

// The margin a text box keeps around its text.
constexpr int kMargin = 4;

// Scroll bars take int: a count past INT_MAX is clamped rather than wrapped to a negative range.
int toBar(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

// The bytes as the box shows them: one cell per byte, Latin-1; a control
// character would move the cells after it, so it shows as a blank.
QString cells(std::string_view bytes) {
    QString shown = unitText(bytes);
    // DEL (0x7f) is blanked along with the C0 controls, so the string keeps exactly one cell per
    // byte.
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return shown;
}

}  // namespace

void releaseElsewhere(std::shared_ptr<const LineBuffer> text) {
    if (!text) return;
    // The detached thread owns the moved reference; if other holders remain, the buffer is freed
    // only when the last of them lets go.
    std::thread([held = std::move(text)]() mutable { held.reset(); }).detach();
}

// A null buffer is replaced by an empty one, so every method may dereference text_ without a
// check.
LargeTextView::LargeTextView(std::shared_ptr<LineBuffer> text, QWidget* parent)
    : QAbstractScrollArea(parent), text_(text ? std::move(text) : std::make_shared<LineBuffer>()) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

LargeTextView::~LargeTextView() { releaseElsewhere(std::move(text_)); }

int LargeTextView::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int LargeTextView::charWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))); }

std::size_t LargeTextView::firstVisibleLine() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

std::size_t LargeTextView::visibleLineCount() const {
    return static_cast<std::size_t>(std::max(1, (viewport()->height() - kMargin) / lineHeight()));
}

void LargeTextView::updateScrollBars() {
    const std::size_t rows = visibleLineCount();
    const std::size_t lines = text_->lineCount();
    // The vertical value is the first line shown; with 1000 lines and 40 rows in view the range is
    // 0 to 960, so the last line sits at the bottom.
    verticalScrollBar()->setRange(0, toBar(lines > rows ? lines - rows : 0));
    verticalScrollBar()->setPageStep(toBar(rows));
    const std::size_t columns = static_cast<std::size_t>(std::max(1, (viewport()->width() - kMargin) / charWidth()));
    // One extra column makes room for the cell a selected line end occupies, and for the caret
    // after the longest line's last byte.
    const std::size_t widest = text_->longestLine() + 1;
    horizontalScrollBar()->setRange(0, toBar(widest > columns ? widest - columns : 0));
    horizontalScrollBar()->setPageStep(toBar(columns));
    viewport()->update();
}

void LargeTextView::setSelection(std::size_t anchor, std::size_t position) {
    anchor_ = snap(anchor);
    position_ = snap(position);
    viewport()->update();
}

void LargeTextView::selectAll() { setSelection(0, text_->size()); }

void LargeTextView::replace(std::size_t from, std::size_t to, std::string_view bytes) {
    // Work still reading the text (a print, a copy) keeps the text it saw.
    if (text_.use_count() > 1) text_ = std::make_shared<LineBuffer>(*text_);
    const std::size_t after = text_->replace(snap(from), snap(to), bytes);
    // Bumped on each edit, so work started from an earlier snapshot can compare and notice the
    // change.
    ++version_;
    anchor_ = position_ = after;
    updateScrollBars();
}

// An offset between the CR and the LF of a line end means the end of that line.
std::size_t LargeTextView::snap(std::size_t offset) const {
    const std::string& bytes = text_->bytes();
    offset = std::min(offset, bytes.size());
    // Example: in "ab\r\ncd" offset 3 falls between CR and LF and becomes 2, the end of "ab";
    // offsets past the end clamp to the size.
    if (offset > 0 && offset < bytes.size() && bytes[offset - 1] == '\r' && bytes[offset] == '\n') --offset;
    return offset;
}

std::size_t LargeTextView::offsetAt(QPoint point) const {
    const int row = std::max(0, (point.y() - kMargin) / lineHeight());
    const std::size_t line = std::min(firstVisibleLine() + static_cast<std::size_t>(row), text_->lineCount() - 1);
    const int x = std::max(0, point.x() - kMargin);
    const std::size_t column =
        static_cast<std::size_t>(horizontalScrollBar()->value()) + static_cast<std::size_t>((x + charWidth() / 2) / charWidth());
    // A click past a line's end lands at that line's end, never in the next line.
    return text_->lineStart(line) + std::min(column, text_->lineLength(line));
}

void LargeTextView::ensureVisible(std::size_t offset) {
    const std::size_t line = text_->lineOf(offset);
    const std::size_t first = firstVisibleLine();
    const std::size_t rows = visibleLineCount();
    if (line < first) verticalScrollBar()->setValue(toBar(line));
    else if (line >= first + rows) verticalScrollBar()->setValue(toBar(line - rows + 1));
    const std::size_t column = offset - text_->lineStart(line);
    const auto left = static_cast<std::size_t>(horizontalScrollBar()->value());
    // The horizontal page step, set in updateScrollBars, is the number of whole columns in view.
    const auto columns = static_cast<std::size_t>(horizontalScrollBar()->pageStep());
    if (column < left) horizontalScrollBar()->setValue(toBar(column));
    else if (column >= left + columns) horizontalScrollBar()->setValue(toBar(column - columns + 1));
}

void LargeTextView::moveCaret(std::size_t offset, bool extend) {
    position_ = snap(offset);
    if (!extend) anchor_ = position_;
    ensureVisible(position_);
    viewport()->update();
}

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.base());
    painter.setFont(font());
    const int height = lineHeight();
    const int width = charWidth();
    const int ascent = fontMetrics().ascent();
    const auto left = static_cast<std::size_t>(horizontalScrollBar()->value());
    // Two extra columns and, below, two extra lines cover the partly visible cell and row at the
    // right and bottom edges.
    const std::size_t columns = static_cast<std::size_t>(viewport()->width() / width) + 2;
    const std::size_t from = selectionStart();
    const std::size_t to = selectionEnd();
    const std::size_t first = firstVisibleLine();
    const std::size_t last = std::min(text_->lineCount(), first + visibleLineCount() + 2);
    for (std::size_t line = first; line < last; ++line) {
        const int y = kMargin + static_cast<int>(line - first) * height;
        const std::size_t start = text_->lineStart(line);
        const std::string_view bytes = text_->line(line);
        const std::string_view shown = left < bytes.size() ? bytes.substr(left, columns) : std::string_view();
        painter.setPen(colours.text().color());
        painter.drawText(kMargin, y + ascent, cells(shown));
        // The selection on this line in columns; a selected line end is one cell.
        if (from >= to || from > start + bytes.size() || to <= start) continue;
        const std::size_t selFrom = std::max(from, start) - start;
        // A selection running past the line end covers one more cell: for a 5-byte line selected
        // from column 3 onward, selTo is 6, painting columns 3 to 5.
        const std::size_t selTo = to > start + bytes.size() ? bytes.size() + 1 : to - start;
        const std::size_t a = std::max(selFrom, left);
        const std::size_t b = std::min(selTo, left + columns);
        if (a >= b) continue;
        const QRect cellsRect(kMargin + static_cast<int>(a - left) * width, y, static_cast<int>(b - a) * width, height);
        painter.fillRect(cellsRect, colours.highlight());
        // The line-end cell gets only the highlight; the text over it is redrawn just for selected
        // bytes that exist.
        if (a < bytes.size()) {
            painter.setPen(colours.highlightedText().color());
            painter.drawText(cellsRect.left(), y + ascent, cells(bytes.substr(a, std::min(b, bytes.size()) - a)));
        }
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Painting reads the scroll bar values directly, so nothing is moved; the viewport is simply
// redrawn.
void LargeTextView::scrollContentsBy(int, int) { viewport()->update(); }

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Shift+click extends from the existing anchor; a plain click collapses the selection to the
    // clicked offset.
    moveCaret(offsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    moveCaret(offsetAt(event->position().toPoint()), true);
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool whole = event->modifiers() & Qt::ControlModifier;
    const std::size_t line = text_->lineOf(position_);
    const std::size_t column = position_ - text_->lineStart(line);
    const std::size_t lines = text_->lineCount();
    // Vertical moves keep the caret's column, clamped to the target line's length and the last
    // line.
    auto atLine = [&](std::size_t target) {
        target = std::min(target, lines - 1);
        return text_->lineStart(target) + std::min(column, text_->lineLength(target));
    };
    const std::size_t page = visibleLineCount();
    switch (event->key()) {
    case Qt::Key_Left:
        // At column 0 Left steps back two bytes and at a line's end Right steps forward two,
        // crossing a two-byte line end in one press; moveCaret snaps the result.
        if (position_ > 0) moveCaret(column > 0 ? position_ - 1 : position_ - 2, extend);
        return;
    case Qt::Key_Right:
        if (position_ < text_->size())
            moveCaret(column < text_->lineLength(line) ? position_ + 1 : position_ + 2, extend);
        return;
    case Qt::Key_Up: moveCaret(atLine(line > 0 ? line - 1 : 0), extend); return;
    case Qt::Key_Down: moveCaret(atLine(line + 1), extend); return;
    case Qt::Key_PageUp: moveCaret(atLine(line > page ? line - page : 0), extend); return;
    case Qt::Key_PageDown: moveCaret(atLine(line + page), extend); return;
    case Qt::Key_Home: moveCaret(whole ? 0 : text_->lineStart(line), extend); return;
    case Qt::Key_End:
        moveCaret(whole ? text_->size() : text_->lineStart(line) + text_->lineLength(line), extend);
        return;
    // Any other key goes to the base class, and nothing here inserts text.
    default:
        // Locked against typing.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

}  // namespace corvanta
