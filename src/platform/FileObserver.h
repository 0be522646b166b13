// The two steps that make a written file last, as the file layer takes
// them: its data reaching the device, and its temporary name giving way to
// the final one. The programs watch nothing; a test sets an observer to
// hold the operations to their order (data on the device before the
// rename) and to act in the moment before a rename, as another program
// could.
#pragma once

#include <filesystem>

namespace kom {

class FileObserver {
public:
    virtual ~FileObserver() = default;
    // After File::Sync succeeded; path is the one the file's errors name
    // (for a temporary file, the file it will become).
    virtual void Synced(const std::filesystem::path& path) = 0;
    // Just before a temporary file is renamed to target; replacing tells
    // whether an existing target would be replaced or left alone.
    virtual void Committing(const std::filesystem::path& target, bool replacing) = 0;
    // After the folder that a temporary file was renamed into was synced
    // (SyncFolder): the new name now survives a power failure.
    virtual void FolderSynced(const std::filesystem::path& folder) = 0;
};

// Sets the observer of the whole process (nullptr: none) and returns the
// one it replaces.
FileObserver* SetFileObserver(FileObserver* observer) noexcept;
// The observer set, or nullptr.
FileObserver* CurrentFileObserver() noexcept;

} // namespace kom
