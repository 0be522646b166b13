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
    const auto take = [&](const std::vector<fs::path>& files) {
        for (const fs::path& file : files)
            touched = touched || file.filename() == archive_.filename();
        return !files.empty();
    };
    // A negative timeout waits for an event that names the archive.
    do
        take(watch_.Wait(timeout));
    while (timeout.count() < 0 && !touched);
    while (take(watch_.Wait({}))) {
    }
    return touched;
}

} // namespace kom::browse
