// The bytes and line index of a large document window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/line_buffer.h"

using corvanta::LineBuffer;
using corvanta::LineReader;

namespace {

// Reads every line through lineCount() and line(i), so the tests compare the buffer's line index
// rather than its raw bytes.
std::vector<std::string> linesOf(const LineBuffer& buffer) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < buffer.lineCount(); ++i) lines.emplace_back(buffer.line(i));
    return lines;
}

// This is the reference splitter, and only CRLF splits. It starts with one empty line, so "" gives
// {""} and a trailing CRLF gives a final empty line, e.g. "a\r\nb\r\n" gives {"a","b",""}.
std::vector<std::string> splitAtCrLf(const std::string& text) {
    std::vector<std::string> lines{""};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            lines.emplace_back();
            // The extra step skips the LF so that it is not appended to the new line.
            ++i;
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// This helper feeds all the bytes at once, with the byte count given up front; it is the baseline
// that every split feed must match.
LineBuffer read(const std::string& bytes) {
    LineReader reader(bytes.size());
    reader.feed(bytes);
    return reader.finish();
}

struct FileCase {
    const char* name;
    std::string file;
    std::string text;
};

// Each case holds the raw file and its expected text. A lone CR or LF becomes CRLF, an unended
// last line gains one, and "\n\r" counts as two line ends.
const std::vector<FileCase> kFiles = {
    {"CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
    {"CR alone", "a\rb\r", "a\r\nb\r\n"},
    {"LF alone", "a\nb\n", "a\r\nb\r\n"},
    {"last line unended", "a\r\nb", "a\r\nb\r\n"},
    {"empty lines kept", "\r\n\r\nx\r\n", "\r\n\r\nx\r\n"},
    {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb\r\n"},
    {"empty file", "", ""},
    {"8-bit bytes", "\xb0" "C\r\n", "\xb0" "C\r\n"},
};

}  // namespace

// Whatever the pieces the file arrives in, the same text and lines: a CR at
// the end of one piece and its LF at the start of the next are one line end.
TEST(LineReader, SameTextForEverySplit) {
    for (const FileCase& c : kFiles) {
        const LineBuffer whole = read(c.file);
        EXPECT_EQ(whole.bytes(), c.text) << c.name;
        // The split runs from 0 to size inclusive, so either piece may be empty, and a CRLF falls
        // across the two pieces at some split.
        for (std::size_t split = 0; split <= c.file.size(); ++split) {
            LineReader reader;
            reader.feed(std::string_view(c.file).substr(0, split));
            reader.feed(std::string_view(c.file).substr(split));
            const LineBuffer parts = reader.finish();
            EXPECT_EQ(parts.bytes(), c.text) << c.name << " split at " << split;
            EXPECT_EQ(linesOf(parts), linesOf(whole)) << c.name << " split at " << split;
        }
        LineReader byteByByte;
        for (char ch : c.file) byteByByte.feed(std::string_view(&ch, 1));
        EXPECT_EQ(byteByByte.finish().bytes(), c.text) << c.name;
    }
}

TEST(LineBuffer, LinesAreWhatTheLineEndsSeparate) {
    const LineBuffer buffer = read("line one\r\nlonger line two\r\nthree");
    // The trailing "" is the empty line after the CRLF that "three" gains. 15 is the length of
    // "longer line two".
    EXPECT_EQ(linesOf(buffer), (std::vector<std::string>{"line one", "longer line two", "three", ""}));
    EXPECT_EQ(buffer.longestLine(), 15u);
    EXPECT_EQ(buffer.lineOf(0), 0u);
    EXPECT_EQ(buffer.lineOf(9), 0u);    // the LF of the first line
    EXPECT_EQ(buffer.lineOf(10), 1u);
    EXPECT_EQ(buffer.lineOf(buffer.size()), 3u);
    EXPECT_EQ(linesOf(LineBuffer()), (std::vector<std::string>{""}));
}

// After an edit the lines are those of the new bytes.
TEST(LineBuffer, ReplaceKeepsTheIndexTrue) {
    struct Edit {
        const char* name;
        std::size_t from, to;
        std::string text;
        std::string result;
    };
    // The start text is 32 bytes (10 + 10 + 12), so an edit from 32 to 32 appends and an edit
    // ending at 100 runs past the end.
    const std::string start = "line one\r\nline two\r\nline three\r\n";
    const std::vector<Edit> edits = {
        {"cut across a line end", 4, 14, "", "line two\r\nline three\r\n"},
        {"paste over a word", 0, 4, "XY", "XY one\r\nline two\r\nline three\r\n"},
        {"paste lines with LF", 10, 10, "a\nb\n", "line one\r\na\r\nb\r\nline two\r\nline three\r\n"},
        {"paste with CR", 0, 0, "c\r", "c\r\nline one\r\nline two\r\nline three\r\n"},
        {"delete everything", 0, 100, "", ""},
        {"append at the end", 32, 32, "four\r\n", start + "four\r\n"},
        {"join two lines", 8, 10, "", "line oneline two\r\nline three\r\n"},
    };
    for (const Edit& e : edits) {
        LineBuffer buffer = read(start);
        // The return value is the offset just after the inserted text, once normalised. For "paste
        // lines with LF" it is 10 + 6 ("a\r\nb\r\n") = 16.
        const std::size_t after = buffer.replace(e.from, e.to, e.text);
        EXPECT_EQ(buffer.bytes(), e.result) << e.name;
        EXPECT_EQ(linesOf(buffer), splitAtCrLf(e.result)) << e.name;
        // The longest line is recomputed from the lines themselves, so a stale maximum left over
        // from the pre-edit text would fail.
        EXPECT_EQ(buffer.longestLine(), [&] {
            std::size_t longest = 0;
            for (const auto& line : linesOf(buffer)) longest = std::max(longest, line.size());
            return longest;
        }()) << e.name;
        EXPECT_EQ(after, std::min(e.from, e.result.size()) + corvanta::withCrLf(e.text).size()) << e.name;
    }
}
