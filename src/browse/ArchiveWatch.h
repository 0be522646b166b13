// The archive a window shows, watched for changes made under it (kom in a
// terminal, a game's launcher patching it): a watch on its folder (links
// followed, where its writers write), which tells when something wrote,
// renamed or removed a file of the archive's name. Whether the archive is
// still as the window read it is then its stamp's to say
// (PendingEdits::CheckArchive): identity, size and times.
#pragma once

#include "platform/FolderWatch.h"

#include <chrono>
#include <filesystem>

namespace kom::browse {

class ArchiveWatch {
public:
    // Throws Error naming the archive's folder when it cannot be watched.
    explicit ArchiveWatch(const std::filesystem::path& archive);

    // Takes the folder's events (waiting up to timeout for the first; 0:
    // what has come; negative: until one names the archive): true when
    // one names the archive, or events were lost (the system's queue
    // overflowed), among which one may have.
    bool Touched(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    auto Handle() const noexcept { return watch_.Handle(); }

private:
    std::filesystem::path archive_;
    FolderWatch watch_;
};

} // namespace kom::browse
