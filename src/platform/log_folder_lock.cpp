#include "platform/log_folder_lock.h"

namespace corvanta {

std::string lockHolderFromText(std::string_view text) {
    constexpr std::size_t kMostBytes = 200;
    std::string holder;
    for (const char c : text.substr(0, text.find('\n'))) {
        if (holder.size() == kMostBytes) break;
        // The file is anyone's to write: nothing in it may move the cursor
        // of the terminal or box that shows it.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) holder += c;
    }
    while (!holder.empty() && holder.back() == ' ') holder.pop_back();
    return holder.empty() ? std::string("another station") : holder;
}

std::string describeFolderHeld(const std::string& folder, const std::string& holder, const std::string& settingsFile) {
    return "The log folder " + folder + " is in use by another station, " + holder +
           ". Each station needs a log folder of its own: close that station, or set [Logs] Folder in " +
           settingsFile + " to another folder.";
}

}  // namespace corvanta
