#include "document/line_buffer.h"

#include <algorithm>
#include <iterator>

namespace corvanta {

namespace {

// Appends text to out with CR LF line ends. afterCr carries a CR at the end
// of one piece over to the next, where an LF completes it.
template <typename LineEnded>
void appendWithCrLf(std::string& out, std::string_view text, bool& afterCr, LineEnded&& lineEnded) {
    std::size_t i = 0;
    if (afterCr && !text.empty()) {
        if (text.front() == '\n') i = 1;
        afterCr = false;
    }
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, end - i));
        out.append("\r\n");
        lineEnded();
        i = end + 1;
        if (text[end] == '\r') {
            if (i == text.size()) afterCr = true;
            else if (text[i] == '\n') ++i;
        }
    }
}

}  // namespace

std::size_t LineBuffer::lineLength(std::size_t line) const {
    const std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 2 : bytes_.size();
    return end - starts_[line];
}

std::string_view LineBuffer::line(std::size_t line) const {
    return std::string_view(bytes_).substr(starts_[line], lineLength(line));
}

std::size_t LineBuffer::lineOf(std::size_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(std::distance(starts_.begin(), after)) - 1;
}

void LineBuffer::lineEnded() {
    longest_ = std::max(longest_, bytes_.size() - 2 - starts_.back());
    starts_.push_back(bytes_.size());
}

void LineBuffer::measureLongest() {
    longest_ = 0;
    for (std::size_t line = 0; line < starts_.size(); ++line) longest_ = std::max(longest_, lineLength(line));
}

std::size_t LineBuffer::replace(std::size_t from, std::size_t to, std::string_view text) {
    to = std::min(to, bytes_.size());
    from = std::min(from, to);
    const std::string inserted = withCrLf(text);
    bytes_.replace(from, to - from, inserted);

    // Line starts inside the replaced bytes go; those after them move by the
    // change in length; the inserted line ends add theirs.
    const auto first = std::upper_bound(starts_.begin(), starts_.end(), from);
    const auto last = std::upper_bound(first, starts_.end(), to);
    const auto kept = starts_.erase(first, last);
    const std::size_t removed = to - from;
    for (auto it = kept; it != starts_.end(); ++it) *it = *it - removed + inserted.size();
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i + 1 < inserted.size(); ++i)
        if (inserted[i] == '\r' && inserted[i + 1] == '\n') added.push_back(from + i + 2);
    starts_.insert(kept, added.begin(), added.end());
    measureLongest();
    return from + inserted.size();
}

LineReader::LineReader(std::size_t expectedSize) {
    // Room for the file and, for files with a one-byte line end, the second
    // byte of most lines, without doubling on the way.
    buffer_.bytes_.reserve(expectedSize + expectedSize / 16 + 2);
}

void LineReader::feed(std::string_view piece) {
    if (piece.empty()) return;
    bool afterCr = afterCr_;
    appendWithCrLf(buffer_.bytes_, piece, afterCr, [this] { buffer_.lineEnded(); });
    afterCr_ = afterCr;
    const char last = piece.back();
    lineOpen_ = last != '\r' && last != '\n';
}

LineBuffer LineReader::finish() {
    if (lineOpen_) {
        buffer_.bytes_.append("\r\n");
        buffer_.lineEnded();
        lineOpen_ = false;
    }
    afterCr_ = false;
    return std::move(buffer_);
}

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool afterCr = false;
    appendWithCrLf(out, text, afterCr, [] {});
    return out;
}

}  // namespace corvanta
