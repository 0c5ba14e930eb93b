#pragma once
// The log folder taken for the run, before anything in it is read or
// written, by the station with windows and the one without alike.
#include <memory>
#include <string>

#include "platform/log_folder_lock.h"
#include "platform/settings.h"

namespace corvanta {

// The exit status of a station refused because another holds its log folder.
inline constexpr int kFolderHeldStatus = 3;

struct FolderHold {
    std::unique_ptr<LogFolderLock> lock;
    // Set when the folder is another station's: what the station says.
    std::string refusal;
    // Set when the folder could not be made or its lock file not opened.
    std::string failure;
};

// Takes the log folder the settings name (made when missing).
FolderHold holdLogFolder(const LoadedSettings& loaded);

}  // namespace corvanta
