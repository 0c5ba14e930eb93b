#pragma once
// A file opened for reading in large blocks with the system's own calls: the
// history scans read each log once from start to end and want no buffering
// between the file and their block.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace corvanta {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return handle_ != kClosed; }
    // Not opened because there is no such file (a day without it, not a fault).
    bool missing() const { return missing_; }
    // The system's reason the open or the last read failed.
    const std::string& error() const { return error_; }
    // Up to size bytes into `into`: how many, 0 at the end, -1 on a failure.
    std::int64_t read(char* into, std::size_t size);

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
    bool missing_ = false;
    std::string error_;
};

}  // namespace corvanta
