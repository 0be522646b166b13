/*
 * Carries out File's work on a POSIX descriptor, keeping the path beside it for error messages.
 * Both ways of opening for reading meet in OpenReadAt, which accepts regular files only, and both
 * ways of reading in ReadFully. Reads and writes carry on after partial or interrupted system
 * calls. Read and Write advance the descriptor's shared position, while ReadAt and WriteAt leave
 * it alone. Data is known to have reached the disk only after Sync, and an error from closing is
 * reported by Close but dropped by Release.
 */
#include "platform/File.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/FileObserver.h"
#include "platform/Folder.h"
#include "platform/posix/FileStamp.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kom {

const File::Handle File::kClosed = -1;

namespace {

// A stamp's times are only compared: past 2262, where 64 bits of
// nanoseconds end, the count wraps (unsigned arithmetic) instead of
// overflowing, and two times still differ unless 584 years apart.
std::int64_t Nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
                                     static_cast<std::uint64_t>(time.tv_nsec));
}

} // namespace

// Device and inode tell which file it is, size and times whether it changed. The change time is
// included because a program can set the modification time back, but not that one.
FileStamp StampFromAttributes(const struct stat& info)
{
    return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            static_cast<std::uint64_t>(info.st_size),
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

void File::Release() noexcept
{
    // The handle is cleared as it is closed, so a second call does nothing.
    if (handle_ != kClosed)
        ::close(std::exchange(handle_, kClosed));
}

File File::OpenRead(const std::filesystem::path& path)
{
    // AT_FDCWD resolves a relative path from the current directory, as plain open would.
    return OpenReadAt(AT_FDCWD, path, path);
}

File File::OpenRead(const Folder& folder, const std::filesystem::path& name)
{
    // The name is looked up through the open folder's descriptor, so renaming that folder
    // meanwhile does not lead elsewhere; the full path serves for messages.
    return OpenReadAt(folder.NativeHandle(), name, folder.PathOf(name));
}

File File::OpenReadAt(int folder, const std::filesystem::path& name, const std::filesystem::path& path)
{
    // O_NONBLOCK: a pipe put in a file's place must not hang the open.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        // TRANSLATORS: in "cannot ...: {0}", {0} is the system's own reason,
        // in the system's language ("No such file or directory").
        throw Error(path, Fill(_("cannot open: {0}"), {SystemReason()}));
    File file(fd, path);
    struct stat info {};
    // Asks the open descriptor, not the path: the name may reach another file by now.
    if (::fstat(fd, &info) != 0)
        throw Error(path, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    // POSIX lets a directory be opened for reading and fails only at the first read, so it is
    // refused here.
    if (S_ISDIR(info.st_mode))
        throw Error(path, _("cannot open: Is a directory"));
    if (!S_ISREG(info.st_mode))
        throw Error(path, _("cannot open: not a regular file"));
    // The flag was needed for the open alone. Failing to clear it is ignored, since reads of a
    // regular file do not depend on it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

File File::CreateNew(const std::filesystem::path& path)
{
    // O_EXCL makes an existing name an error, even a link that leads nowhere, so no other file is
    // ever opened or cut short. Only the owner gets access.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error(path, Fill(_("cannot create: {0}"), {SystemReason()}));
    return File(fd, path);
}

std::uint64_t File::Size() const
{
    struct stat info {};
    if (::fstat(handle_, &info) != 0)
        throw Error(path_, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    return static_cast<std::uint64_t>(info.st_size);
}

FileStamp File::Stamp() const
{
    struct stat info {};
    if (::fstat(handle_, &info) != 0)
        throw Error(path_, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    return StampFromAttributes(info);
}

namespace {

// Reads until size bytes are in or the file ends, through readOnce(at, want,
// done): one system call for want bytes, done bytes into the read.
template <class ReadOnce>
std::size_t ReadFully(const std::filesystem::path& path, void* data, std::size_t size, ReadOnce readOnce)
{
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // If 4 of 10 bytes arrive, the next call asks for 6, placed 4 bytes further on.
        const ssize_t n = readOnce(out + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(path, Fill(_("cannot read: {0}"), {SystemReason()}));
        }
        // The end of the file is no error: the caller gets the smaller count and must compare it
        // with what it asked for.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

std::size_t File::ReadAt(std::uint64_t offset, void* data, std::size_t size) const
{
    return ReadFully(path_, data, size, [&](unsigned char* at, std::size_t want, std::size_t done) {
        // pread takes its place from the argument, so each further call has to add what is already
        // in.
        return ::pread(handle_, at, want, static_cast<off_t>(offset + done));
    });
}

std::size_t File::Read(void* data, std::size_t size)
{
    return ReadFully(path_, data, size,
                     [&](unsigned char* at, std::size_t want, std::size_t) { return ::read(handle_, at, want); });
}

void File::Write(const void* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    // A write may take only part of the bytes, on a nearly full disk for instance; the next call
    // then tells the reason. When this throws, earlier parts are already in the file.
    while (size > 0) {
        const ssize_t n = ::write(handle_, in, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(path_, Fill(_("cannot write: {0}"), {SystemReason()}));
        }
        in += n;
        size -= static_cast<std::size_t>(n);
    }
}

void File::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // The offset moves along with the data, since pwrite does not use or move the descriptor's
        // position.
        const ssize_t n = ::pwrite(handle_, in, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(path_, Fill(_("cannot write: {0}"), {SystemReason()}));
        }
        in += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
}

void File::SetLastWriteTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto since = time.time_since_epoch();
    // Rounds down, not towards zero, because the nanoseconds must not be negative: half a second
    // before 1970 becomes -1 s and 500000000 ns.
    const auto whole = floor<seconds>(since);
    // Access time unchanged, last-write time set.
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(whole.count()), static_cast<long>(duration_cast<nanoseconds>(since - whole).count())},
    };
    if (::futimens(handle_, times) != 0)
        throw Error(path_, Fill(_("cannot set the file's time: {0}"), {SystemReason()}));
}

void File::StartWriteback(std::uint64_t offset, std::uint64_t count) noexcept
{
#ifdef __linux__
    // Refused or failed, it leaves the pages to Sync, which reports a failed write.
    (void)::sync_file_range(handle_, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)count;
#endif
}

void File::Sync()
{
    if (::fsync(handle_) != 0)
        throw Error(path_, Fill(_("cannot write: {0}"), {SystemReason()}));
    // Reached only after fsync has succeeded, so the observer never hears of a failed one.
    if (FileObserver* observer = CurrentFileObserver())
        observer->Synced(path_);
}

void File::Close()
{
    // Forgotten before the result is known: after a failed close the number may already belong to
    // another file, and closing it again could hit that one.
    const int fd = std::exchange(handle_, kClosed);
    if (fd != kClosed && ::close(fd) != 0)
        throw Error(path_, Fill(_("cannot write: {0}"), {SystemReason()}));
}

} // namespace kom
