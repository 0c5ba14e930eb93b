#pragma once
// The text of a large document window: the bytes of its lines, each ended by
// CR LF as the text windows hold them, and the offset where every line
// starts. One byte is one character, as in the log files. A QTextDocument of
// a million blocks costs about eight times the file's size and seconds to
// build; this costs the file's size plus one offset per line, and a window
// paints only the lines it shows.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class LineBuffer {
public:
    // One empty line.
    LineBuffer() = default;

    const std::string& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

    // Lines are what the CR LFs separate: a text ending with CR LF has an
    // empty last line, as a text box shows it.
    std::size_t lineCount() const { return starts_.size(); }
    std::size_t lineStart(std::size_t line) const { return starts_[line]; }
    // Without its CR LF.
    std::size_t lineLength(std::size_t line) const;
    std::string_view line(std::size_t line) const;
    // The line that holds offset (the last line for the end of the text).
    std::size_t lineOf(std::size_t offset) const;
    std::size_t longestLine() const { return longest_; }

    // Replaces the bytes [from, to) by text, whose line ends (CR, LF or
    // CR LF) become CR LF; from and to are clamped to the text. Neither may
    // fall between the CR and the LF of a line end. Returns the offset just
    // after the inserted text.
    std::size_t replace(std::size_t from, std::size_t to, std::string_view text);

private:
    friend class LineReader;
    void lineEnded();
    void measureLongest();

    std::string bytes_;
    std::vector<std::size_t> starts_{0};
    std::size_t longest_ = 0;
};

// Builds a LineBuffer from a file's bytes handed over in pieces of any size:
// a line ends at CR, at CR LF or at LF, and each line gets CR LF; a last line
// without a line end gets one too.
class LineReader {
public:
    // expectedSize: the file's size, so the bytes are allocated once.
    explicit LineReader(std::size_t expectedSize = 0);
    void feed(std::string_view piece);
    LineBuffer finish();

private:
    LineBuffer buffer_;
    bool afterCr_ = false;
    bool lineOpen_ = false;
};

// text with each CR, LF and CR LF turned into CR LF, nothing added at the end.
std::string withCrLf(std::string_view text);

}  // namespace corvanta
