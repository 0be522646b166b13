// The two steps that make a written file last, as the file layer takes
// them: its data reaching the device, and its temporary name giving way to
// the final one; and the folders a walk reads. The programs watch nothing;
// a test sets an observer to hold the operations to their order (data on
// the device before the rename) and to act in the moment before a rename,
// or between a walk's reading of a folder and its going in, as another
// program could.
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
    // In a walk below a folder (Folder::FilesBelow), after the names of the
    // folder at path were read and before any folder inside it is opened:
    // the moment another program could put something else in their place.
    virtual void FolderRead(const std::filesystem::path& path) { (void)path; }
};

// Sets the observer of the whole process (nullptr: none) and returns the
// one it replaces.
FileObserver* SetFileObserver(FileObserver* observer) noexcept;
// The observer set, or nullptr.
FileObserver* CurrentFileObserver() noexcept;

} // namespace kom
