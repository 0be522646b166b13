#include "browse/ArchiveWatch.h"

#include <system_error>

namespace kom::browse {

namespace fs = std::filesystem;

namespace {

// Where the archive's writers write: the file a link names.
fs::path Written(const fs::path& archive)
{
    std::error_code error;
    fs::path target = fs::weakly_canonical(archive, error);
    return error ? fs::absolute(archive) : target;
}

} // namespace

ArchiveWatch::ArchiveWatch(const fs::path& archive)
    : archive_(Written(archive)), watch_(archive_.parent_path(), FolderWatch::Heard::WrittenOrGone)
{
}

bool ArchiveWatch::Touched(std::chrono::milliseconds timeout)
{
    bool touched = false;
    for (std::vector<fs::path> files = watch_.Wait(timeout); !files.empty(); files = watch_.Wait({}))
        for (const fs::path& file : files)
            touched = touched || file.filename() == archive_.filename();
    return touched;
}

} // namespace kom::browse
