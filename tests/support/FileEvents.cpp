/*
 * Registers itself as the file observer when built and puts the previous one back when destroyed,
 * so nested objects must end in reverse order. Reports are logged under one mutex, and Events()
 * copies the log under it. Folder reads go to their callback without being logged.
 */
#include "support/FileEvents.h"

namespace kom::test {

FileEvents::FileEvents() : previous_(SetFileObserver(this)) {}

FileEvents::~FileEvents()
{
    SetFileObserver(previous_);
}

std::vector<std::string> FileEvents::Events() const
{
    const std::lock_guard lock(mutex_);
    return events_;
}

void FileEvents::Synced(const std::filesystem::path& path)
{
    const std::lock_guard lock(mutex_);
    events_.push_back("synced " + path.string());
}

void FileEvents::Committing(const std::filesystem::path& target, bool replacing)
{
    {
        // The lock ends with this block, so beforeCommit may call Events() or cause further
        // reports without deadlock.
        const std::lock_guard lock(mutex_);
        events_.push_back("committing " + target.string() + (replacing ? "" : " as new"));
    }
    if (beforeCommit)
        beforeCommit(target);
}

void FileEvents::FolderSynced(const std::filesystem::path& folder)
{
    const std::lock_guard lock(mutex_);
    events_.push_back("folder synced " + folder.string());
}

void FileEvents::FolderRead(const std::filesystem::path& folder)
{
    if (onFolderRead)
        onFolderRead(folder);
}

} // namespace kom::test
