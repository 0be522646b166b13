#include "platform/FileSystem.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileObserver.h"
#include "platform/Folder.h"
#include "platform/Translation.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/FileStamp.h"

#include <string>
#include <system_error>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Read once, while the process starts and no other thread can make a file
// under a mask changed for the look.
const mode_t kNewFileMode = [] {
    // umask can only be read by setting it, so a strict mask is put in for a moment and the old
    // one restored at once.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    // With the common mask 022 this is 0666 & ~022 = 0644. The mask is applied by hand because
    // chmod, unlike open, takes no notice of it.
    return static_cast<mode_t>(0666 & ~mask);
}();

} // namespace

void GiveNewFileMode(File& file)
{
    if (::fchmod(file.NativeHandle(), kNewFileMode) != 0)
        throw Error(file.path(), Fill(_("cannot give the file its mode: {0}"), {SystemReason()}));
}

void SyncFolder(const fs::path& folder)
{
    const fs::path& name = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened (searchable but not readable) keeps
    // the name as the system wrote it: nothing more can be asked of it.
    if (fd < 0)
        return;
    const int synced = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    // EINVAL: a file system that syncs no folders (some network and FUSE ones).
    if (synced != 0 && code != EINVAL && code != EROFS)
        throw Error(folder, Fill(_("cannot write: {0}"), {SystemReason(code)}));
    if (FileObserver* observer = CurrentFileObserver())
        observer->FolderSynced(folder);
}

void CreateFolders(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Error(folder, Fill(_("cannot create folder: {0}"), {error.message()}));
    if (!fs::is_directory(folder))
        throw Error(folder, _("cannot create folder: a file of that name is in the way"));
}

// Follows links, as IsRegularFile does, and answers false when the path is missing or cannot be
// looked up.
bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void RenameReplacing(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw Error(to, Fill(_("cannot replace: {0}"), {error.message()}));
}

namespace {

// The folder that holds path, held for the *at calls of one step.
Descriptor HoldParent(const fs::path& path, const fs::path& reportAs)
{
    const fs::path parent = path.parent_path();
#ifdef O_PATH
    Descriptor folder(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#else
    Descriptor folder(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
    if (!folder.valid())
        throw Error(reportAs, Fill(_("cannot create: {0}"), {SystemReason()}));
    return folder;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool RenameIfAbsent(const fs::path& from, const fs::path& to)
{
    // Each name relative to its folder, each folder opened once: whatever
    // becomes of the paths above them meanwhile, every step acts on the
    // same two folders.
    const Descriptor fromFolder = HoldParent(from, to);
    const Descriptor toFolder = HoldParent(to, to);
    const fs::path fromName = from.filename();
    const fs::path toName = to.filename();
#ifdef __linux__
    if (::renameat2(fromFolder.get(), fromName.c_str(), toFolder.get(), toName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw Error(to, Fill(_("cannot create: {0}"), {SystemReason()}));
#endif
    // A file system without the no-replace rename: a hard link is just as
    // exclusive, and the temporary name is then removed.
    if (::linkat(fromFolder.get(), fromName.c_str(), toFolder.get(), toName.c_str(), 0) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno != EPERM && errno != EOPNOTSUPP)
            throw Error(to, Fill(_("cannot create: {0}"), {SystemReason()}));
        // Neither (FAT, some network shares): look, then rename. Only a file
        // made in the instant between the two can still be replaced.
        struct stat seen {};
        if (::fstatat(toFolder.get(), toName.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return false;
        if (::renameat(fromFolder.get(), fromName.c_str(), toFolder.get(), toName.c_str()) != 0)
            throw Error(to, Fill(_("cannot replace: {0}"), {SystemReason()}));
        return true;
    }
    // The temporary name goes only while it still names the file now at
    // to: one that another program put at it meanwhile is not removed.
    struct stat linked {};
    struct stat temporary {};
    if (::fstatat(toFolder.get(), toName.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(fromFolder.get(), fromName.c_str(), &temporary, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(linked, temporary))
        ::unlinkat(fromFolder.get(), fromName.c_str(), 0);
    return true;
}

bool NameInUse(const fs::path& path)
{
    std::error_code ignored;
    // symlink_status does not follow a link, so one that leads nowhere still counts as a name in
    // use.
    return fs::exists(fs::symlink_status(path, ignored));
}

// Follows links, so a link and its file have the same identity. Any failure gives nullopt, whereas
// StampOf does so only for a missing file and throws otherwise.
std::optional<FileIdentity> IdentityOf(const fs::path& path) noexcept
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileStamp> StampOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw Error(path, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    }
    return StampFromAttributes(info);
}

namespace {

std::string UserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

} // namespace

void RefuseSharedFolderLink(const fs::path& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid == ::geteuid())
        return;
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0)
        return;
    if ((folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && link.st_uid != folder.st_uid)
        // TRANSLATORS: {0} is the user who owns the link (a name or a number).
        throw Error(path, Fill(_("is a link of {0}'s in a folder anyone may write to; kom follows no other user's "
                                 "link there"),
                               {UserName(link.st_uid)}));
}

std::optional<fs::path> NameInParent(const fs::path& folder)
{
    const fs::path typed = folder.empty() ? fs::path(".") : folder;
    // Only where the real path cannot be made: elsewhere it names the
    // folder in the messages.
    struct Freed {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, Freed> real(::realpath(typed.c_str(), nullptr));
    if (real ? std::strlen(real.get()) < PATH_MAX : errno != ENAMETOOLONG)
        return std::nullopt;
    struct stat self {};
    struct stat parentInfo {};
    if (::stat(typed.c_str(), &self) != 0 || ::stat((typed / "..").c_str(), &parentInfo) != 0)
        return std::nullopt;
    if (self.st_dev == parentInfo.st_dev && self.st_ino == parentInfo.st_ino)
        return std::nullopt;   // the root
    const int fd = ::open((typed / "..").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<fs::path> found;
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            info.st_dev == self.st_dev && info.st_ino == self.st_ino) {
            found = fs::path(std::string(name));
            break;
        }
    }
    ::closedir(listing);
    return found;
}

void RemoveFile(const fs::path& path) noexcept
{
    // A missing file is no failure, and other failures are dropped too, which suits cleaning up
    // where nothing may be thrown.
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::vector<fs::path> ListNames(const fs::path& folder)
{
    return Folder::Open(folder)->Names();
}

std::vector<FolderItem> ListFolder(const fs::path& folder)
{
    return Folder::Open(folder)->List();
}

fs::path NameInFolder(const fs::path& path)
{
    // The folder takes the name as typed: it is the file's name there.
    return LastPart(path);
}

} // namespace kom
