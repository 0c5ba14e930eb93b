#pragma once
// One station per log folder, as one per port. Two stations writing one
// folder interleave their journals, and each writes its own alarm rows over
// the other's state file: an acknowledgement made at one comes back
// unacknowledged from the other's next save. So a station takes the folder
// before it reads or writes anything there, and a second one is refused
// before it has touched a file.
//
// The hold is a lock on the file "corvanta.lock" in the folder, kept for the
// life of the process: flock on Linux, LockFileEx on Windows (on a byte far
// past the text, so that the holder's line stays readable to the station it
// refuses). The system drops it with the process however that ends, so a
// station that crashes never leaves its folder held. The file stays behind:
// removing it at the end would let a starting station lock a new file of
// the same name while a third still holds the old one.
//
// The file's one line names its holder, "corvanta (process 1234, user ann)",
// rewritten by each station that takes the folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta {

inline constexpr const char* kLogFolderLockName = "corvanta.lock";

class LogFolderLock {
public:
    enum class Outcome {
        Held,           // this process holds the folder now
        HeldByAnother,  // another process does: holder() names it
        Failed,         // the folder or its lock file could not be made or opened: error()
    };

    // Makes the folder when it is missing, then takes it without waiting.
    explicit LogFolderLock(const std::filesystem::path& folder);
    ~LogFolderLock();
    LogFolderLock(const LogFolderLock&) = delete;
    LogFolderLock& operator=(const LogFolderLock&) = delete;

    Outcome outcome() const { return outcome_; }
    bool held() const { return outcome_ == Outcome::Held; }
    // Who holds the folder, as its lock file names it; "another station"
    // when the file names nobody (its holder has not written it yet).
    const std::string& holder() const { return holder_; }
    // Why the folder could not be taken, in the system's words.
    const std::string& error() const { return error_; }

    // This process as the lock file names it.
    static std::string thisHolder();

private:
    Outcome outcome_ = Outcome::Failed;
    std::string holder_;
    std::string error_;
    std::intptr_t handle_ = -1;  // the descriptor, or the Windows handle
};

// The holder's line from the lock file's text: its first line, without
// control characters, at most 200 bytes; "another station" when empty.
std::string lockHolderFromText(std::string_view text);

// What a refused station says: the folder, who holds it, and what to do.
std::string describeFolderHeld(const std::string& folder, const std::string& holder, const std::string& settingsFile);

}  // namespace corvanta
