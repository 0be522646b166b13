#include "platform/Folder.h"

#include "platform/Error.h"
#include "platform/FileObserver.h"
#include "platform/Translation.h"
#include "platform/posix/Descriptor.h"

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kom {

namespace fs = std::filesystem;

namespace {

#ifdef O_PATH
// A folder held for the *at calls only needs the right to pass through it.
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The names directly inside the folder held by fd (not "." and ".."), each
// with the kind the listing gives (DT_UNKNOWN where it gives none). Returns
// false, with errno set, where the folder cannot be read.
template <class Visit>
bool ForEachName(int fd, Visit visit)
{
    // A descriptor of its own for reading: closedir closes it.
    const int reading = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (reading < 0)
        return false;
    struct Closed {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closed> listing(::fdopendir(reading));
    if (!listing) {
        const int code = errno;
        ::close(reading);
        errno = code;
        return false;
    }
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(listing.get());
        if (entry == nullptr)
            return errno == 0;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            visit(entry->d_name, entry->d_type);
    }
}

} // namespace

std::shared_ptr<const Folder> Folder::Open(const fs::path& path)
{
    const int fd = ::open(path.empty() ? "." : path.c_str(), kHoldFlags);
    if (fd < 0)
        throw Error(path, Fill(_("cannot list folder: {0}"), {SystemReason()}));
    return std::shared_ptr<const Folder>(new Folder(fd, path));
}

Folder::~Folder()
{
    ::close(fd_);
}

std::vector<FolderItem> Folder::List() const
{
    std::vector<FolderItem> items;
    const bool listed = ForEachName(fd_, [&](const char* name, unsigned char) {
        FolderItem item;
        item.name = name;
        item.path = PathOf(item.name);
        struct stat info {};
        if (::fstatat(fd_, name, &info, 0) != 0) {
            // Gone since it was listed, or a link that points nowhere.
            if (errno != ENOENT)
                throw Error(item.path, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
            item.kind = FolderItem::Kind::DanglingLink;
        } else if (S_ISDIR(info.st_mode)) {
            item.kind = FolderItem::Kind::Folder;
        } else if (S_ISREG(info.st_mode)) {
            item.kind = FolderItem::Kind::RegularFile;
            item.size = static_cast<std::uint64_t>(info.st_size);
            item.lastWrite = static_cast<std::int64_t>(info.st_mtim.tv_sec);
        }
        items.push_back(std::move(item));
    });
    if (!listed)
        throw Error(path_, Fill(_("cannot list folder: {0}"), {SystemReason()}));
    return items;
}

std::vector<fs::path> Folder::Names() const
{
    std::vector<fs::path> names;
    if (!ForEachName(fd_, [&](const char* name, unsigned char) { names.emplace_back(name); }))
        throw Error(path_, Fill(_("cannot list folder: {0}"), {SystemReason()}));
    return names;
}

std::optional<FileIdentity> Folder::IdentityOf(const fs::path& name) const noexcept
{
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, 0) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::int64_t Folder::LastWriteSeconds(const fs::path& name) const
{
    struct stat info {};
    if (::fstatat(fd_, name.c_str(), &info, 0) != 0)
        throw Error(PathOf(name), Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

namespace {

// One folder of the walk: its descriptor while it is among the deepest
// held, its identity to find it again, and the sub-folders still to walk.
struct WalkLevel {
    Descriptor fd;
    std::string name;   // in the folder above
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> folders;
    std::size_t next = 0;
};

// Lists the folder of level (its descriptor open) into it, its sub-folders,
// and counts its files into files; false where it cannot be read.
bool ListLevel(WalkLevel& level, std::size_t& files)
{
    struct stat self {};
    if (::fstat(level.fd.get(), &self) != 0)
        return false;
    level.device = self.st_dev;
    level.inode = self.st_ino;
    const int fd = level.fd.get();
    return ForEachName(fd, [&](const char* name, unsigned char type) {
        if (type == DT_REG) {
            ++files;
            return;
        }
        if (type == DT_DIR) {
            level.folders.emplace_back(name);
            return;
        }
        // A link counts as what it reaches, but is never walked into.
        struct stat info {};
        if (type == DT_UNKNOWN && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            level.folders.emplace_back(name);
            return;
        }
        if ((type == DT_LNK || type == DT_UNKNOWN) && ::fstatat(fd, name, &info, 0) == 0 && S_ISREG(info.st_mode))
            ++files;
    });
}

// Tells an observer (a test) that the walk has read the folder of the last
// level and goes into it. The path is made for it only.
void ReportRead(const fs::path& top, const std::vector<WalkLevel>& levels)
{
    FileObserver* observer = CurrentFileObserver();
    if (!observer)
        return;
    fs::path path = top;
    for (const WalkLevel& level : levels)
        path /= level.name;
    observer->FolderRead(path);
}

std::size_t CountFilesBelow(int top, const fs::path& topPath, const char* name)
{
    std::size_t files = 0;
    std::vector<WalkLevel> levels(1);
    // The sub-folder itself is reached as the listing reached it: a link
    // is followed there.
    levels[0].fd = Descriptor(::openat(top, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    levels[0].name = name;
    if (!levels[0].fd.valid() || !ListLevel(levels[0], files))
        return files;
    ReportRead(topPath, levels);
    std::size_t lowestHeld = 0;   // the levels from here up hold their descriptors
    while (!levels.empty()) {
        WalkLevel& level = levels.back();
        if (level.next == level.folders.size()) {
            // Done with it: back to the folder above, found again through
            // ".." where it was left, and only while it is the same folder
            // (a tree moved meanwhile ends the count where it stands).
            const std::size_t depth = levels.size() - 1;
            if (depth > 0 && lowestHeld == depth) {
                WalkLevel& above = levels[depth - 1];
                above.fd = Descriptor(::openat(level.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                struct stat info {};
                if (!above.fd.valid() || ::fstat(above.fd.get(), &info) != 0 || info.st_dev != above.device ||
                    info.st_ino != above.inode)
                    return files;
                lowestHeld = depth - 1;
            }
            levels.pop_back();
            continue;
        }
        // Not followed where a link was put in the folder's place since it was listed.
        // The deepest held only: a folder left is found again on the way back.
        if (levels.size() - lowestHeld == Folder::kWalkDescriptors)
            levels[lowestHeld++].fd.Close();
        WalkLevel inner;
        inner.name = level.folders[level.next++];
        inner.fd = Descriptor(::openat(level.fd.get(), inner.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.fd.valid() || !ListLevel(inner, files))
            continue;
        levels.push_back(std::move(inner));
        ReportRead(topPath, levels);
    }
    return files;
}

} // namespace

std::size_t Folder::FilesBelow(const fs::path& name) const noexcept
{
    try {
        return CountFilesBelow(fd_, path_, name.c_str());
    } catch (...) {
        return 0;   // out of memory: nothing counted
    }
}

} // namespace kom
