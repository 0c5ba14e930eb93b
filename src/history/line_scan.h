#pragma once
// Reading a file line by line in large blocks, and the
// case-insensitive skip search that lets a plain text pass over most bytes
// without looking at the lines around them.
#include <atomic>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/read_file.h"

namespace corvanta {

// Case-insensitive over ASCII and the Latin-1 letters, bytes as the logs hold them.
class FoldedFinder {
public:
    explicit FoldedFinder(std::string_view needle);
    // Any of a few texts in one pass: the window is as long as the shortest,
    // and each place it stops at is checked against every text whole.
    explicit FoldedFinder(const std::vector<std::string>& needles);
    // The first occurrence in [begin, end) (of any of the texts: the one
    // that starts first), or nullptr.
    const char* find(const char* begin, const char* end) const;
    bool contains(std::string_view text) const { return find(text.data(), text.data() + text.size()) != nullptr; }
    static unsigned char fold(unsigned char c);

private:
    const char* findAny(const char* begin, const char* end) const;

    std::string needle_;               // folded
    std::vector<std::string> others_;  // the other texts, folded, when there are several
    std::size_t window_ = 0;           // the shortest text's length
    // By the byte under the window's last position, as it is in the file:
    // how far the window may move on; 0 where that byte is the needle's last.
    std::array<std::size_t, 256> shift_{};
    std::size_t shiftAfterTail_ = 1;  // the move once the last byte matched
};

// The block a scan reads into. A line longer than this is looked at in pieces
// of this size (its line number stays right; a hit across two pieces is missed).
inline constexpr std::size_t kScanBlockBytes = 1 << 20;

struct ScanResult {
    bool ok = true;
    std::string error;  // the system's reason when not ok
    std::uint64_t bytes = 0;
    long lines = 0;     // lines visited
};

// Calls onLine(number, text) for each line of the open file (1-based
// numbers; a line ends at CR LF, LF or a lone CR; a last line without an end
// counts). With a finder only the lines that hold its text are visited. The
// file is a regular one: a read that returns less than it asked for is its end.
// Stops early, with what it has, when cancel is set.
ScanResult scanLines(ReadOnlyFile& file, std::vector<char>& block, const FoldedFinder* finder,
                     const std::function<void(long, std::string_view)>& onLine, const std::atomic<bool>& cancel);
// The same with the byte offset in the file at which each line starts, and
// any number of texts: only the lines that hold at least one of them are
// visited (every line when there is none).
ScanResult scanLinesAt(ReadOnlyFile& file, std::vector<char>& block, std::span<const FoldedFinder> finders,
                       const std::function<void(long, std::uint64_t, std::string_view)>& onLine,
                       const std::atomic<bool>& cancel);

}  // namespace corvanta
