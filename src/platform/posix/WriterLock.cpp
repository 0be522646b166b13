#include "platform/WriterLock.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/FileSystem.h"
#include "platform/TempFileRegistry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kom {

namespace {

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

WriterLock::WriterLock(File::Handle handle, std::filesystem::path path, std::size_t registered) noexcept
    : handle_(handle), path_(std::move(path)), registered_(registered)
{
}

WriterLock::WriterLock(WriterLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)),
      registered_(std::exchange(other.registered_, kRegisteredTempFiles))
{
}

WriterLock WriterLock::Take(const std::filesystem::path& path, const std::filesystem::path& reportAs,
                            const std::function<void()>& waiting, const std::function<bool()>& stopped)
{
    const std::filesystem::path lockPath = LockFileFor(path);
    LockWait wait(reportAs, waiting, stopped);
    for (;;) {
        // Read-only is enough to lock; any user who may write the file
        // beside it may open the lock another one made.
        Descriptor lock{::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)};
        if (lock.fd < 0) {
            const int code = errno;
            // A folder where no file can be made: nothing can be renamed
            // over the file either, so there is no turn to take (an update
            // that changes nothing still works there).
            if ((code == EACCES || code == EPERM || code == EROFS) && !NameInUse(lockPath))
                return WriterLock(-1, lockPath, kRegisteredTempFiles);
            throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {SystemReason(code)}));
        }
        while (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {SystemReason()}));
            wait.Again();
        }
        // The writer before may have removed the lock file as it left:
        // the lock then guards a file that nobody else can find.
        struct stat held {};
        struct stat named {};
        if (::fstat(lock.fd, &held) != 0)
            throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {SystemReason()}));
        if (::lstat(lockPath.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
            continue;
        std::size_t place;
        {
            const TempFileCreation noting;
            place = RegisterTempFile(lockPath);
        }
        return WriterLock(std::exchange(lock.fd, -1), lockPath, place);
    }
}

WriterLock::~WriterLock()
{
    if (handle_ < 0)
        return;
    // Removed while still held: a writer that waits on it then finds the
    // name gone and makes a new one.
    UnregisterTempFile(registered_);
    ::unlink(path_.c_str());
    ::close(handle_);
}

} // namespace kom
