#include "browse/ArchiveWatch.h"

#include "names/MemberOrder.h"
#include "platform/Utf8Path.h"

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

// Whether a file named name in the archive's folder is the archive: on
// Windows, in any letter case, as the system takes names.
bool IsArchive(const fs::path& name, const fs::path& archiveName)
{
#ifdef _WIN32
    return SameNameIgnoringCase(Utf8FromPath(name), Utf8FromPath(archiveName));
#else
    return name == archiveName;
#endif
}

} // namespace

// Only the archive's own events: the other files of its folder (a game's
// log its game holds open) are never opened nor waited for.
ArchiveWatch::ArchiveWatch(const fs::path& archive)
    : archive_(Written(archive)),
      watch_(archive_.parent_path(), FolderWatch::Heard::WrittenOrGone,
             [name = archive_.filename()](const fs::path& file) { return IsArchive(file, name); })
{
}

bool ArchiveWatch::Touched(std::chrono::milliseconds timeout)
{
    bool touched = false;
    const auto take = [&](const std::vector<fs::path>& files) {
        // Events lost: the archive may have been removed among them.
        touched = touched || !files.empty() || watch_.LostEvents();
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
