#pragma once
// The text box of a large document window: it paints only the lines in view
// from the bytes and line index of a LineBuffer, so a file of a million lines
// opens, scrolls and selects at once. Selectable with the mouse and the
// keyboard (Ctrl+A selects all), locked against typing like the text box of
// the small windows; the Edit menu still changes it.
#include <QAbstractScrollArea>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/line_buffer.h"

namespace corvanta {

class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(std::shared_ptr<LineBuffer> text, QWidget* parent = nullptr);
    ~LargeTextView() override;

    const LineBuffer& text() const { return *text_; }
    // The text as it is now, for work that outlasts the next edit (printing,
    // the clipboard): an edit then changes a copy of its own.
    std::shared_ptr<const LineBuffer> snapshot() const { return text_; }
    // Counts the edits, so late work can tell whether the text is still the one it saw.
    std::uint64_t version() const { return version_; }

    std::size_t selectionStart() const { return std::min(anchor_, position_); }
    std::size_t selectionEnd() const { return std::max(anchor_, position_); }
    // Byte offsets; the caret goes to position.
    void setSelection(std::size_t anchor, std::size_t position);
    void selectAll();
    // Replaces [from, to) (see LineBuffer::replace); the caret goes after the new text.
    void replace(std::size_t from, std::size_t to, std::string_view bytes);

    std::size_t firstVisibleLine() const;
    std::size_t visibleLineCount() const;
    void ensureVisible(std::size_t offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int lineHeight() const;
    int charWidth() const;
    void updateScrollBars();
    std::size_t offsetAt(QPoint point) const;
    std::size_t snap(std::size_t offset) const;
    void moveCaret(std::size_t offset, bool extend);

    std::shared_ptr<LineBuffer> text_;
    std::uint64_t version_ = 0;
    std::size_t anchor_ = 0;
    std::size_t position_ = 0;
};

// Drops text on a thread of its own: freeing a hundred megabytes of pages
// takes long enough to be felt.
void releaseElsewhere(std::shared_ptr<const LineBuffer> text);

}  // namespace corvanta
