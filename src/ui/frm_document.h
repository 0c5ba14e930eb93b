#pragma once
// frmDocument: the one kind of child window of the main window, a scrolling
// fixed-pitch text view. As a unit's live window it receives the lines the
// unit reports; as a document window it shows a file.
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

#include "history/day_lines.h"

#include "protocol/session_state.h"

class QPlainTextEdit;

namespace corvanta {

class LargeTextView;
class LineBuffer;

class frmDocument : public QWidget, public UnitWindow {
    Q_OBJECT
public:
    // A unit window holds at most this many lines: the oldest go first. The
    // lines stay in the unit's log file; the bound keeps a chatty unit from
    // growing the station's memory without end while its window stays open.
    static constexpr int kMaxUnitWindowLines = 100000;

    // A file larger than this opens in the background into a large document
    // window; a smaller one opens at once into a text box (about 20 ms for
    // this size: a text box takes about 0.1 ms a line).
    static constexpr qint64 kLargeDocumentBytes = 128 << 10;
    // A text box with more lines than this is printed on a thread of its
    // own, as a large document window is; a shorter one in one go.
    static constexpr int kPrintAtOnceLines = 100;
    // A selection larger than this goes to the clipboard from the background.
    static constexpr std::size_t kLargeSelectionBytes = 1 << 20;

    // unit: the unit whose live window this is, or -1 for a document window.
    explicit frmDocument(int unit = -1, QWidget* parent = nullptr);
    // A large document window showing text.
    explicit frmDocument(std::shared_ptr<LineBuffer> text, QWidget* parent = nullptr);
    ~frmDocument() override;

    int unit() const { return unit_; }
    bool isUnitWindow() const { return unit_ >= 0; }

    // Runs as the window closes, whichever way it is closed.
    void setCloseSteps(std::function<void(frmDocument&)> steps) { closeSteps_ = std::move(steps); }

    // The text box of a window that is not a large document window, else null.
    QPlainTextEdit* textBox() const { return text_; }
    // The text box of a large document window, else null.
    LargeTextView* largeView() const { return large_; }
    bool isLarge() const { return large_ != nullptr; }
    // The text with CR LF line ends, as it would be printed or saved.
    QString text() const;
    void setText(const QString& text);

    // UnitWindow: caret to the end, line + CR LF inserted there, scrolled into
    // view. A unit window notes the time it took the line, for its tooltip.
    void appendLine(const std::string& line) override;
    // A unit window: the lines its unit logged today before it opened are
    // being read, and will come.
    void awaitEarlierLines();
    // Those earlier lines (none when they could not be read), each with its
    // arrival time (tooltip), put above the lines that came since, in order.
    // kEarlierLinesPerStep at a turn of the event loop, between which the
    // window stays responsive.
    void showEarlierLines(std::deque<TimedLine> lines);
    // Whether earlier lines are still to come or being put in.
    bool takingEarlierLines() const { return awaiting_; }
    // The arrival time shown for line (0-based), empty when not known.
    QString lineTime(int line) const;
    // The caret on line (1-based) with the line selected, scrolled to the middle.
    void scrollToLine(int line);

    // The Edit menu's actions; they change the text although it is locked
    // against typing.
    void cut();
    void copy();
    void paste();

    QSize sizeHint() const override;

    // Earlier lines put in at one turn of the event loop.
    static constexpr std::size_t kEarlierLinesPerStep = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeTextBox();
    QWidget* box() const;
    void copyLarge(bool thenRemove);
    void insertEarlierStep();
    void appendTimed(const std::string& line, const QString& time);

    int unit_;
    QPlainTextEdit* text_ = nullptr;
    LargeTextView* large_ = nullptr;
    std::function<void(frmDocument&)> closeSteps_;
    bool awaiting_ = false;          // earlier lines still to come or going in
    std::deque<TimedLine> earlier_;  // still to be put in, in file order
    int earlierAt_ = 0;              // the line the next of them goes before
};

// The fixed-pitch font of the text windows, 9.75 pt: Courier New where it is
// installed, else the metric-compatible Liberation Mono, else the system's
// fixed font.
QFont documentFont();

}  // namespace corvanta
