#include "platform/WriterLock.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/FileSystem.h"
#include "platform/TempFile.h"
#include "platform/TempFileRegistry.h"
#include "platform/posix/Descriptor.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>

namespace kom {

namespace {

// Who may write the file may use its lock: each class of users (owner,
// group, others) that may write the file, or where it is new its folder,
// may read and write the lock file too. It holds nothing.
mode_t LockMode(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
        if (::stat(folder.c_str(), &info) != 0)
            return 0600;
    }
    const mode_t writers = info.st_mode & 0222;
    return 0600 | writers | static_cast<mode_t>(writers << 1);
}

// What to say of a name at the lock's place that kom cannot lock: a
// folder, a pipe, a link, a file it may not open. Another user's, in a
// shared folder, is nothing the user can remove: both say what is in the
// way, and where.
Error InTheWay(const std::filesystem::path& lockPath, const std::filesystem::path& reportAs)
{
    struct stat info {};
    const std::string name = Utf8FromPath(lockPath.filename());
    if (::lstat(lockPath.c_str(), &info) == 0 && info.st_uid != ::geteuid())
        // TRANSLATORS: {0} is the lock file's name, ".NAME.kom-lock".
        return Error(reportAs, Fill(_("another user's file {0} is in the way of kom's lock; nothing changed"), {name}));
    // TRANSLATORS: {0} is the lock file's name, ".NAME.kom-lock".
    return Error(reportAs, Fill(_("the file {0} is in the way of kom's lock; nothing changed"), {name}));
}

// Makes the lock file at lockPath with its mode from the start: made under
// a temporary name beside it, given mode, then linked at lockPath, so that
// no writer who may use the lock ever finds it with a mode it may not open
// (and takes it for a file in the way). It is locked before it is linked,
// and its name is known to a signal's clean-up (registered, returned in
// place) from the moment it can be seen: a signal never leaves it behind,
// and never removes it while another writer holds it. Returns its
// descriptor, or -1 with errno set: EEXIST where another writer's lock came
// first. Where the file system has no hard links, the lock is made at its
// name and given its mode a moment later.
// The place of a lock file registered as it was made, given back unless
// the lock is taken.
struct MadeLock {
    std::size_t place = kRegisteredTempFiles;
    MadeLock() = default;
    MadeLock(const MadeLock&) = delete;
    MadeLock& operator=(const MadeLock&) = delete;
    ~MadeLock() { UnregisterTempFile(place); }
    std::size_t Release() { return std::exchange(place, kRegisteredTempFiles); }
};

int MakeLockFile(const std::filesystem::path& lockPath, mode_t mode, std::size_t& place)
{
    constexpr int kMake = O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const std::filesystem::path folder = lockPath.parent_path();
    place = kRegisteredTempFiles;
    for (;;) {
        // ".NAME.kom-lock.xxxxxxxxxx.tmp": the lock's name, and a temporary file's form.
        const std::string name = Utf8FromPath(lockPath.filename());
        const std::filesystem::path temporary = folder / PathFromUtf8(TempFileName(std::string_view(name).substr(1)));
        Descriptor made;
        std::size_t madePlace;
        {
            // Known to a signal's clean-up before it exists.
            const TempFileCreation noting;
            madePlace = RegisterTempFile(temporary);
            made = Descriptor(::open(temporary.c_str(), kMake, 0600));
        }
        if (made.get() < 0) {
            const int code = errno;
            UnregisterTempFile(madePlace);
            if (code == EEXIST)
                continue;   // another temporary file took the name: draw again
            errno = code;
            return -1;
        }
        (void)::fchmod(made.get(), mode);
        // Nobody else knows the file yet: the lock is ours before it can be found.
        (void)::flock(made.get(), LOCK_EX | LOCK_NB);
        int linked;
        int code;
        {
            // The end of the process waits for this: it finds the lock
            // registered exactly while its name is ours.
            const TempFileCreation noting;
            place = RegisterTempFile(lockPath);
            linked = ::link(temporary.c_str(), lockPath.c_str());
            code = errno;
            if (linked != 0) {
                UnregisterTempFile(place);
                place = kRegisteredTempFiles;
            }
            ::unlink(temporary.c_str());
            UnregisterTempFile(madePlace);
        }
        if (linked == 0)
            return made.release();
        if (code != EPERM && code != EOPNOTSUPP && code != ENOSYS) {
            errno = code;
            return -1;
        }
        Descriptor lock;
        {
            const TempFileCreation noting;
            place = RegisterTempFile(lockPath);
            lock = Descriptor(::open(lockPath.c_str(), kMake, 0600));
            code = errno;
            if (lock.get() < 0) {
                UnregisterTempFile(place);
                place = kRegisteredTempFiles;
            } else {
                (void)::flock(lock.get(), LOCK_EX | LOCK_NB);
            }
        }
        if (lock.get() >= 0)
            (void)::fchmod(lock.get(), mode);
        errno = code;
        return lock.release();
    }
}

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
        // Read-only is enough to lock. Never blocking, never through a
        // link: a pipe or a link that anyone put at the name is refused
        // below, and nothing hangs the open.
        constexpr int kOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        Descriptor lock(::open(lockPath.c_str(), kOpen));
        // The lock made here is registered for a signal's clean-up from
        // the moment it can be seen; given back on every way out but ours.
        MadeLock made;
        if (lock.get() < 0 && errno == ENOENT) {
            lock = Descriptor(MakeLockFile(lockPath, LockMode(path), made.place));
            // Another writer's came first: it is opened.
            if (lock.get() < 0 && errno == EEXIST)
                continue;
        }
        if (lock.get() < 0) {
            const int code = errno;
            // A folder where no file can be made: nothing can be renamed
            // over the file either, so there is no turn to take (an update
            // that changes nothing still works there).
            if ((code == EACCES || code == EPERM || code == EROFS) && !NameInUse(lockPath))
                return WriterLock(-1, lockPath, kRegisteredTempFiles);
            if (code == EACCES || code == EPERM || code == ELOOP || code == EISDIR || code == ENXIO)
                throw InTheWay(lockPath, reportAs);
            throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {SystemReason(code)}));
        }
        struct stat held {};
        if (::fstat(lock.get(), &held) != 0)
            throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {SystemReason()}));
        if (!S_ISREG(held.st_mode))
            throw InTheWay(lockPath, reportAs);
        while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {SystemReason()}));
            wait.Again();
        }
        // The writer before may have removed the lock file as it left:
        // the lock then guards a file that nobody else can find.
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
            continue;
        std::size_t place = made.Release();
        if (place == kRegisteredTempFiles) {
            const TempFileCreation noting;
            place = RegisterTempFile(lockPath);
        }
        return WriterLock(lock.release(), lockPath, place);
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
