#pragma once
// The arrival time of each logged line. The unit log files hold the bare
// lines, so beside each AddressNN.txt the station keeps AddressNN.times: one
// fixed-size text record per line it appended, written after the line:
//
//   OOOOOOOOOOOO HHHHHHHH YYYY-MM-DDTHH:MM:SS+hh:mm CR LF   (49 bytes)
//
// the line's byte offset in its log file (12 decimal digits), a hash of its
// bytes (8 hex digits, FNV-1a) and the local time of its release with the
// offset from UTC it had. A record is found by its line's offset, not its
// place, so a record lost or cut short takes no other line's time with it;
// the hash makes a record that does not belong to the line at its offset (a
// log file replaced by one from elsewhere) count as no time, never a wrong
// one. The day folder holds both files, so a copy of it keeps its times.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "protocol/station.h"

namespace corvanta {

inline constexpr std::size_t kStampChars = 25;       // YYYY-MM-DDTHH:MM:SS+hh:mm
inline constexpr std::size_t kTimeRecordBytes = 49;  // with its CR LF

// AddressNN.times beside AddressNN.txt.
std::filesystem::path lineTimesFile(const std::filesystem::path& logFile);
// Whether a file name in a day folder is a line-times file (AddressNN.times).
bool isLineTimesName(std::string_view name);

// RFC 3339 in local time with its offset: 2007-08-22T14:05:09+02:00.
std::string arrivalStamp(const LocalDateTime& when);
std::uint32_t lineHash(std::string_view line);
// One record without its CR LF.
std::string timeRecord(std::uint64_t offset, std::string_view line, std::string_view stamp);

// Reads a line-times file forward, for the lines of its log file asked in
// the order of their offsets, holding one block of it at a time. A file that
// is missing or unreadable gives no times.
class LineTimeReader {
public:
    explicit LineTimeReader(const std::filesystem::path& timesFile);
    ~LineTimeReader();
    LineTimeReader(const LineTimeReader&) = delete;
    LineTimeReader& operator=(const LineTimeReader&) = delete;

    // The arrival stamp of the line that starts at offset, empty when it is
    // not known. Offsets must not go down from one call to the next.
    std::string_view timeOf(std::uint64_t offset, std::string_view line);

private:
    // A stretch of the file shorter than this is read through, not searched.
    static constexpr long kSeekWithinBytes = 16 * 1024;
    // Records read one after the other before the reader searches instead.
    static constexpr int kReadThroughRecords = 256;
    bool readRecord();
    void seekTowards(std::uint64_t offset);

    std::FILE* file_ = nullptr;
    bool pending_ = false;  // a record read and not yet passed
    std::uint64_t offset_ = 0;
    std::uint32_t hash_ = 0;
    char stamp_[kStampChars] = {};
};

}  // namespace corvanta
