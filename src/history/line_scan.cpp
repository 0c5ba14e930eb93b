#include "history/line_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace corvanta {

namespace {

bool isBreak(char c) { return c == '\n' || c == '\r'; }

// Line ends in [begin, end); a CR LF pair is one and never straddles end,
// since both ends of the span sit just after a line end or at a block's start.
long countBreaks(const char* begin, const char* end) {
    long n = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\n') ++n;
        else if (*p == '\r' && (p + 1 == end || p[1] != '\n')) ++n;
    }
    return n;
}

// Past the line end at p (CR LF, LF or CR); p < end.
const char* pastBreak(const char* p, const char* end) {
    if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
    return p + 1;
}

const char* lineEnd(const char* p, const char* end) {
    while (p < end && !isBreak(*p)) ++p;
    return p;
}

}  // namespace

namespace {

constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(upper ? c + 0x20 : c);
    }
    return table;
}();

}  // namespace

unsigned char FoldedFinder::fold(unsigned char c) { return kFold[c]; }

FoldedFinder::FoldedFinder(std::string_view needle) : FoldedFinder(std::vector<std::string>{std::string(needle)}) {}

FoldedFinder::FoldedFinder(const std::vector<std::string>& needles) {
    std::vector<std::string> folded;
    for (const std::string& needle : needles) {
        std::string text;
        for (char c : needle) text += static_cast<char>(fold(static_cast<unsigned char>(c)));
        folded.push_back(std::move(text));
    }
    if (folded.empty()) folded.emplace_back();
    needle_ = folded.front();
    others_.assign(folded.begin() + 1, folded.end());
    std::size_t m = needle_.size();
    for (const std::string& other : others_) m = std::min(m, other.size());
    window_ = m;
    if (m == 0) return;
    // Horspool's table over folded bytes, looked up by the file's byte; with
    // several texts, over the first m bytes of each, each shift the least
    // any of them allows.
    std::array<std::size_t, 256> table;
    table.fill(m);
    std::array<bool, 256> tail{};
    for (const std::string& text : folded) {
        for (std::size_t i = 0; i + 1 < m; ++i) {
            auto& shift = table[static_cast<unsigned char>(text[i])];
            shift = std::min(shift, m - 1 - i);
        }
        tail[static_cast<unsigned char>(text[m - 1])] = true;
    }
    shiftAfterTail_ = others_.empty() ? table[static_cast<unsigned char>(needle_[m - 1])] : 1;
    for (int c = 0; c < 256; ++c) {
        const unsigned char f = kFold[static_cast<std::size_t>(c)];
        shift_[static_cast<std::size_t>(c)] = tail[f] ? 0 : table[f];
    }
}

const char* FoldedFinder::find(const char* begin, const char* end) const {
    if (!others_.empty()) return findAny(begin, end);
    const std::size_t m = needle_.size();
    if (m == 0) return begin;
    if (static_cast<std::size_t>(end - begin) < m) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* last = reinterpret_cast<const unsigned char*>(end) - m;
    const auto* needle = reinterpret_cast<const unsigned char*>(needle_.data());
    while (p <= last) {
        const std::size_t shift = shift_[p[m - 1]];
        if (shift != 0) {
            p += shift;
            continue;
        }
        std::size_t i = 0;
        while (i + 1 < m && kFold[p[i]] == needle[i]) ++i;
        if (i + 1 == m) return reinterpret_cast<const char*>(p);
        p += shiftAfterTail_;
    }
    return nullptr;
}

const char* FoldedFinder::findAny(const char* begin, const char* end) const {
    const std::size_t m = window_;
    if (m == 0) return begin;
    if (static_cast<std::size_t>(end - begin) < m) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* stop = reinterpret_cast<const unsigned char*>(end);
    const auto* last = stop - m;
    auto startsHere = [&](const std::string& text) {
        if (static_cast<std::size_t>(stop - p) < text.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (kFold[p[i]] != static_cast<unsigned char>(text[i])) return false;
        return true;
    };
    while (p <= last) {
        const std::size_t shift = shift_[p[m - 1]];
        if (shift != 0) {
            p += shift;
            continue;
        }
        if (startsHere(needle_)) return reinterpret_cast<const char*>(p);
        for (const std::string& other : others_)
            if (startsHere(other)) return reinterpret_cast<const char*>(p);
        ++p;
    }
    return nullptr;
}

ScanResult scanLines(ReadOnlyFile& file, std::vector<char>& block, const FoldedFinder* finder,
                     const std::function<void(long, std::string_view)>& onLine, const std::atomic<bool>& cancel) {
    return scanLinesAt(
        file, block, finder != nullptr ? std::span<const FoldedFinder>(finder, 1) : std::span<const FoldedFinder>(),
        [&onLine](long number, std::uint64_t, std::string_view line) { onLine(number, line); }, cancel);
}

ScanResult scanLinesAt(ReadOnlyFile& file, std::vector<char>& block, std::span<const FoldedFinder> finders,
                       const std::function<void(long, std::uint64_t, std::string_view)>& onLine,
                       const std::atomic<bool>& cancel) {
    ScanResult result;
    std::uint64_t base = 0;  // the file offset of buffer[0]
    // Per text, its next hit in the block at or after the place looked from;
    // each text is searched on only once the scan has passed its last hit.
    std::vector<const char*> next(finders.size());
    std::vector<char> known(finders.size());
    if (block.size() < kScanBlockBytes) block.resize(kScanBlockBytes);
    char* const buffer = block.data();
    const std::size_t capacity = block.size();
    std::size_t have = 0;    // bytes carried over: the start of an unfinished line
    long breaksBefore = 0;   // line ends before buffer[0]
    while (!cancel.load(std::memory_order_relaxed)) {
        // The block is filled before it is looked at: a file that fits is
        // then known whole, and its line ends need not be counted.
        std::size_t end = have;
        bool eof = false;
        while (end < capacity) {
            const std::int64_t n = file.read(buffer + end, capacity - end);
            if (n < 0) {
                result.ok = false;
                result.error = file.error();
                return result;
            }
            if (n == 0) {
                eof = true;
                break;
            }
            const bool shortRead = static_cast<std::size_t>(n) < capacity - end;
            end += static_cast<std::size_t>(n);
            result.bytes += static_cast<std::uint64_t>(n);
            // A log is a regular file: less than was asked for is its end
            // (as it is now), and asking once more would cost a system call
            // per file, a third of what a small file costs.
            if (shortRead) {
                eof = true;
                break;
            }
        }
        if (end == 0) break;
        // The whole lines in the block; a CR as the last byte may be the
        // first half of a CR LF and waits for the next read.
        std::size_t complete = end;
        if (!eof) {
            std::size_t p = end;
            if (buffer[p - 1] == '\r') --p;
            while (p > 0 && !isBreak(buffer[p - 1])) --p;
            if (p > 0) complete = p;
        }
        const char* const stop = buffer + complete;
        long breaks = breaksBefore;
        if (!finders.empty()) {
            std::fill(known.begin(), known.end(), 0);
            auto findAny = [&](const char* from) {
                const char* first = nullptr;
                for (std::size_t i = 0; i < finders.size(); ++i) {
                    if (!known[i] || (next[i] != nullptr && next[i] < from)) {
                        next[i] = finders[i].find(from, stop);
                        known[i] = 1;
                    }
                    if (next[i] != nullptr && (first == nullptr || next[i] < first)) first = next[i];
                }
                return first;
            };
            const char* counted = buffer;
            const char* pos = buffer;
            long visited = 0;
            while (pos < stop) {
                const char* hit = findAny(pos);
                if (hit == nullptr) break;
                const char* start = hit;
                while (start > pos && !isBreak(start[-1])) --start;
                const char* finish = lineEnd(hit, stop);
                breaks += countBreaks(counted, start);
                counted = start;
                onLine(breaks + 1, base + static_cast<std::uint64_t>(start - buffer),
                       std::string_view(start, static_cast<std::size_t>(finish - start)));
                if (finish == stop) {
                    pos = stop;
                    break;
                }
                pos = pastBreak(finish, stop);
                if ((++visited & 0xFF) == 0 && cancel.load(std::memory_order_relaxed)) break;
            }
            if (!eof) breaks += countBreaks(counted, stop);
        } else {
            const char* pos = buffer;
            while (pos < stop) {
                const char* finish = lineEnd(pos, stop);
                onLine(breaks + 1, base + static_cast<std::uint64_t>(pos - buffer),
                       std::string_view(pos, static_cast<std::size_t>(finish - pos)));
                ++result.lines;
                if (finish == stop) break;
                ++breaks;
                pos = pastBreak(finish, stop);
                if ((breaks & 0xFF) == 0 && cancel.load(std::memory_order_relaxed)) break;
            }
        }
        breaksBefore = breaks;
        base += complete;
        have = end - complete;
        if (have > 0) std::memmove(buffer, stop, have);
        if (eof) break;
    }
    return result;
}

}  // namespace corvanta
