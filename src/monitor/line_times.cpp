#include "monitor/line_times.h"

#include <cstring>

namespace corvanta {

namespace {

constexpr std::size_t kRecordText = kTimeRecordBytes - 2;  // without CR LF
constexpr std::string_view kStampShape = "dddd-dd-ddTdd:dd:dd+dd:dd";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool stampShaped(std::string_view stamp) {
    for (std::size_t i = 0; i < kStampChars; ++i) {
        const char want = kStampShape[i];
        const char c = stamp[i];
        if (want == 'd' ? !isDigit(c) : want == '+' ? (c != '+' && c != '-') : c != want) return false;
    }
    return true;
}

}  // namespace

std::filesystem::path lineTimesFile(const std::filesystem::path& logFile) {
    std::filesystem::path times = logFile;
    times.replace_extension(".times");
    return times;
}

bool isLineTimesName(std::string_view name) {
    return name.size() == 15 && name.substr(0, 7) == "Address" && isDigit(name[7]) && isDigit(name[8]) &&
           name.substr(9) == ".times";
}

std::string arrivalStamp(const LocalDateTime& when) {
    const int offset = when.utcOffsetMinutes < 0 ? -when.utcOffsetMinutes : when.utcOffsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", when.year % 10000,
                  when.month % 100, when.day % 100, when.hour % 100, when.minute % 100, when.second % 100,
                  when.utcOffsetMinutes < 0 ? '-' : '+', (offset / 60) % 100, offset % 60);
    return text;
}

std::uint32_t lineHash(std::string_view line) {
    std::uint32_t hash = 2166136261u;
    for (char c : line) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string timeRecord(std::uint64_t offset, std::string_view line, std::string_view stamp) {
    char text[64];
    std::snprintf(text, sizeof text, "%012llu %08x %.25s",
                  static_cast<unsigned long long>(offset % 1'000'000'000'000ull),
                  static_cast<unsigned>(lineHash(line)), std::string(stamp.substr(0, kStampChars)).c_str());
    return text;
}

LineTimeReader::LineTimeReader(const std::filesystem::path& timesFile) {
    file_ = std::fopen(timesFile.string().c_str(), "rb");
}

LineTimeReader::~LineTimeReader() {
    if (file_ != nullptr) std::fclose(file_);
}

// The next record that reads as one. A line that is not one (cut short by a
// crash, or a cut record with a whole one written after it) is passed over;
// a whole record at the end of a longer line is still taken.
bool LineTimeReader::readRecord() {
    char line[128];
    while (file_ != nullptr && std::fgets(line, sizeof line, file_) != nullptr) {
        std::size_t length = std::strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            // Longer than any record (its rest is skipped), or the file's cut end.
            int c = 0;
            if (length == sizeof line - 1)
                while ((c = std::fgetc(file_)) != EOF && c != '\n') {
                }
            continue;
        }
        --length;
        if (length > 0 && line[length - 1] == '\r') --length;
        if (length < kRecordText) continue;
        const std::string_view record(line + length - kRecordText, kRecordText);
        if (record[12] != ' ' || record[21] != ' ') continue;
        std::uint64_t offset = 0;
        bool ok = true;
        for (std::size_t i = 0; i < 12 && ok; ++i) {
            ok = isDigit(record[i]);
            offset = offset * 10 + static_cast<std::uint64_t>(record[i] - '0');
        }
        std::uint32_t hash = 0;
        for (std::size_t i = 13; i < 21 && ok; ++i) {
            const int value = hexValue(record[i]);
            ok = value >= 0;
            hash = (hash << 4) | static_cast<std::uint32_t>(value);
        }
        const std::string_view stamp = record.substr(22);
        if (!ok || !stampShaped(stamp)) continue;
        offset_ = offset;
        hash_ = hash;
        std::memcpy(stamp_, stamp.data(), kStampChars);
        return true;
    }
    return false;
}

// Where in the file the records for offset begin, near enough: a binary
// search over the file's bytes, each probe reading the first whole record
// after it. Records go up by offset, so a rare row far into a large log does
// not read every record before it. Afterwards the reading goes on forward.
void LineTimeReader::seekTowards(std::uint64_t offset) {
    long low = std::ftell(file_);
    if (low < 0 || std::fseek(file_, 0, SEEK_END) != 0) return;
    long high = std::ftell(file_);
    while (high - low > kSeekWithinBytes) {
        const long middle = low + (high - low) / 2;
        std::fseek(file_, middle - 1, SEEK_SET);
        int c = 0;
        while ((c = std::fgetc(file_)) != EOF && c != '\n') {
        }
        if (c == EOF || !readRecord() || offset_ >= offset) high = middle;
        else low = middle;
    }
    // From the start of the first record at or after low.
    std::fseek(file_, low > 0 ? low - 1 : 0, SEEK_SET);
    if (low > 0) {
        int c = 0;
        while ((c = std::fgetc(file_)) != EOF && c != '\n') {
        }
    }
    pending_ = false;
}

std::string_view LineTimeReader::timeOf(std::uint64_t offset, std::string_view line) {
    if (file_ == nullptr) return {};
    // Rows close together are read through; one far on is searched for.
    for (int read = 0; !pending_ || offset_ < offset; ++read) {
        if (read == kReadThroughRecords) seekTowards(offset);
        pending_ = readRecord();
        if (!pending_) return {};
    }
    if (offset_ != offset || hash_ != lineHash(line)) return {};
    pending_ = false;
    return {stamp_, kStampChars};
}

}  // namespace corvanta
