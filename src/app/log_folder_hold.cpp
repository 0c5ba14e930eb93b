/*
 * Takes the log folder named in the settings by building a LogFolderLock on it. The lock's outcome
 * becomes one of three results: no message, a refusal naming the holder, or a failure naming the
 * setting and the settings file.
 */
#include "app/log_folder_hold.h"

#include <QDir>
#include <filesystem>

namespace corvanta {

FolderHold holdLogFolder(const LoadedSettings& loaded) {
    const QString folder = logFolder(loaded.reading);
#ifdef _WIN32
    const std::filesystem::path path(folder.toStdWString());
#else
    const std::filesystem::path path(folder.toStdString());
#endif
    FolderHold hold;
    hold.lock = std::make_unique<LogFolderLock>(path);
    const std::string shown = QDir::toNativeSeparators(folder).toStdString();
    const std::string file = QDir::toNativeSeparators(loaded.file).toStdString();
    // When the folder is held, both strings stay empty; callers test them to decide whether to go
    // on.
    switch (hold.lock->outcome()) {
    case LogFolderLock::Outcome::Held:
        break;
    case LogFolderLock::Outcome::HeldByAnother:
        hold.refusal = describeFolderHeld(shown, hold.lock->holder(), file);
        break;
    case LogFolderLock::Outcome::Failed:
        hold.failure = "[Logs] Folder=" + shown + " in " + file + ": the station cannot write there (" +
                       hold.lock->error() + ")";
        break;
    }
    return hold;
}

}  // namespace corvanta
