#include "platform/ReplaceTarget.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Translation.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Why a file of this kind cannot be replaced by an archive, or nullptr for
// a regular file.
const char* KindProblem(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return _("cannot write: is a folder");
    if (S_ISFIFO(mode))
        return _("cannot write: is a named pipe");
    if (S_ISSOCK(mode))
        return _("cannot write: is a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return _("cannot write: is a device");
    return _("cannot write: is not a regular file");
}

fs::path RealPath(const fs::path& path)
{
    struct Freed {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, Freed> real(::realpath(path.c_str(), nullptr));
    if (!real)
        throw Error(path, Fill(_("cannot find the file the link names: {0}"), {SystemReason()}));
    return fs::path(real.get());
}

} // namespace

ReplaceTarget FindReplaceTarget(const fs::path& path)
{
    if (!path.empty() && path.native().back() == '/')
        throw Error(path, _("cannot write: ends in a separator"));
    if (NamesFolderOnly(path))
        throw Error(path, _("cannot write: is a folder"));

    ReplaceTarget target;
    target.path = path;
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        if (errno == ENOENT)
            return target;
        throw Error(path, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    }
    struct stat named = own;
    if (S_ISLNK(own.st_mode)) {
        RefuseSharedFolderLink(path);
        if (::stat(path.c_str(), &named) != 0) {
            if (errno == ENOENT)
                throw Error(path, _("cannot write: is a link that names no file"));
            throw Error(path, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
        }
        if (S_ISREG(named.st_mode))
            target.path = RealPath(path);
    }
    if (const char* problem = KindProblem(named.st_mode))
        throw Error(path, problem);
    target.exists = true;
    target.otherNames = named.st_nlink > 1 ? named.st_nlink - 1 : 0;
    // Root may write any file: for it, a file without any write bit is
    // the one its owner marked read-only.
    target.readOnly = (named.st_mode & 0222) == 0 ||
                      (::access(target.path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
    return target;
}

void GiveAttributesOf(File& temporary, const ReplaceTarget& target)
{
    struct stat old {};
    if (!target.exists || ::stat(target.path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        GiveNewFileMode(temporary);
        return;
    }
    const int fd = temporary.NativeHandle();
    // Owner first: changing it clears the set-user-ID bits the mode
    // then restores. Only a privileged process may give a file away;
    // a member of the old group may still give the file that group.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        throw Error(temporary.path(), Fill(_("cannot give the new file the old one's mode: {0}"), {SystemReason()}));
}

void ReplaceWith(const fs::path& temporary, const ReplaceTarget& target, const fs::path& reportAs)
{
    try {
        RenameReplacing(temporary, target.path);
    } catch (const Error& error) {
        throw Error(reportAs, error.reason());
    }
}

} // namespace kom
